// SPDX-License-Identifier: GPL-3.0-or-later
// lookgrab FOLDER: draws the windows of the desk and of its report as the program sets them up
// (fonts, Qt's texts) on the test desk's files and writes a picture of each into FOLDER. LookCheck
// runs it under one locale and another: fontconfig names the fonts in the locale's language, and
// the pictures must be the same all the same.

#include "main/mainfrm.h"
#include "platform/look.h"
#include "report/reportwindow.h"
#include "support/testdesk.h"
#include "ui_mainfrm.h"

#include <QApplication>
#include <QDir>
#include <QPushButton>
#include <QSettings>
#include <QTabWidget>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    Q_INIT_RESOURCE(report);
    // The dates in one form whatever the locale: only what the locale does to the look may differ.
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
    platform::installLook();
    const QDir folder(app.arguments().value(1));

    TestDesk desk;
    desk.insertCd({QStringLiteral("CD001"), QStringLiteral("梁祝 Violin Concerto"), QStringLiteral("M1001"),
                   QStringLiteral("王小明"), desk.today().addDays(-20), QStringLiteral("138 0000 0000"),
                   desk.today().addDays(-6), QStringLiteral("是")});
    desk.insertCd(QStringLiteral("CD002"), QStringLiteral("Abbey Road"));
    desk.insertBook({QStringLiteral("B001"), QStringLiteral("红楼梦"), QStringLiteral("M1002"), QStringLiteral("李华"),
                     desk.today().addDays(-3), desk.today().addDays(11), QStringLiteral("否"),
                     QStringLiteral("lihua@example.com")});
    auto window = desk.startMain();
    Ui::mainfrm& ui = window->ui();
    for (int tab = 0; tab < ui.SSTab1->count(); ++tab) {
        ui.SSTab1->setCurrentIndex(tab);
        if (!window->grab().save(folder.filePath(QStringLiteral("mainfrm-%1.png").arg(tab))))
            return 1;
    }
    // A dialog with a disabled button (book_in's 确定) and one with the welcome banner.
    for (const char* opener : {"Command6", "Command1"}) {
        ui.SSTab1->setCurrentIndex(QByteArray(opener) == "Command1" ? 0 : 1);
        window->findChild<QPushButton*>(QString::fromLatin1(opener))->click();
        QWidget* dialog = window->openDialog();
        if (!dialog || !dialog->grab().save(folder.filePath(dialog->objectName() + QStringLiteral(".png"))))
            return 1;
        dialog->close();
        QApplication::processEvents();
    }
    window.reset();

    // The loans report on the same files.
    store::HistoryStore history(desk.cdPath(), desk.bookPath(), store::HistoryStore::Access::ReadWrite);
    store::LoanReader reader(desk.cdPath(), desk.bookPath(), store::LoanReader::Access::ReadWrite);
    store::HoldStore holds(desk.cdPath(), desk.bookPath(), store::HoldStore::Access::ReadWrite);
    reader.setToday(desk.today().date());
    QSettings settings(QDir(desk.directory()).filePath(QStringLiteral("report.conf")), QSettings::IniFormat);
    report::ReportWindow report(reader, history, holds, settings);
    report.load(report::View::Overdue);
    report.resize(1000, 650);
    report.show();
    return report.grab().save(folder.filePath(QStringLiteral("report.png"))) ? 0 : 1;
}
