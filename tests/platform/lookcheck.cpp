// SPDX-License-Identifier: GPL-3.0-or-later

#include "main/mainfrm.h"
#include "platform/fonts.h"
#include "platform/pictures.h"
#include "support/testdesk.h"
#include "ui_mainfrm.h"

#include <QDir>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QRawFont>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Compares cursors by content: shape, hot spot and pixels. The shape is tested first, so a
// standard cursor such as the I-beam is rejected before its pixmap is looked at. The pixmaps are
// turned into images because QPixmap has no comparison by pixels.
bool isDeskCursor(const QCursor& cursor)
{
    const QCursor desk = platform::deskCursor();
    return cursor.shape() == Qt::BitmapCursor && cursor.hotSpot() == desk.hotSpot() &&
           cursor.pixmap().toImage() == desk.pixmap().toImage();
}

// WCAG relative luminance and contrast ratio.
double luminance(const QColor& colour)
{
    // Undoes the sRGB gamma for one channel in the range 0 to 1: near black the curve is a
    // straight line, above that a power.
    auto channel = [](double value) {
        return value <= 0.03928 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF()) + 0.0722 * channel(colour.blueF());
}

// The order of the arguments does not matter, since the lighter colour always goes on top. Pure
// red has luminance 0.2126, so against black it gives 0.2626 / 0.05, about 5.25, and against white
// 1.05 / 0.2626, about 4.0.
double contrast(const QColor& a, const QColor& b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

} // namespace

// Checks the look of the program on live widgets: cursors, pictures, fonts, colours and Qt's own
// texts. Tests of the main window start it afresh on their own TestDesk, so no state passes from
// one to the next, while the locale test compares pictures drawn by a separate process. A slot
// ending in _data fills the rows for the slot of the same name, which runs once per row and reads
// its columns with QFETCH under the same names and types.
class LookCheck : public QObject {
    Q_OBJECT

private slots:
    void windowCarriesIconPictureAndCursor()
    {
        TestDesk desk;
        auto window = desk.startMain();
        Ui::mainfrm& ui = window->ui();

        QVERIFY(!window->windowIcon().isNull());
        QVERIFY(window->windowIcon().availableSizes().contains(QSize(16, 16)));
        // The size is taken after dividing by the pixmap's pixel ratio, so a 256 x 256 pixmap at
        // ratio 2 also passes.
        QVERIFY(ui.Image1->pixmap().deviceIndependentSize().toSize() == QSize(128, 128));
        QCOMPARE(ui.Image1->size(), QSize(128, 128));

        QVERIFY(isDeskCursor(window->cursor()));
        QVERIFY(isDeskCursor(ui.SSTab1->cursor()));
        const QList<QPushButton*> buttons = window->findChildren<QPushButton*>();
        // A lower bound keeps the loop below from passing on an empty or short list.
        QVERIFY(buttons.size() >= 11);
        for (QPushButton* button : buttons)
            QVERIFY2(isDeskCursor(button->cursor()), qPrintable(button->objectName()));
        // Text boxes keep the text cursor.
        QCOMPARE(ui.Text1->cursor().shape(), Qt::IBeamCursor);
    }

    void everyDialogsButtonsCarryTheCursor_data()
    {
        QTest::addColumn<QString>("opener");
        for (const char* name : {"Command1", "Command2", "Command3", "Command5", "Command6", "Command7"})
            QTest::newRow(name) << QString::fromLatin1(name);
    }
    void everyDialogsButtonsCarryTheCursor()
    {
        QFETCH(QString, opener);
        TestDesk desk;
        auto window = desk.startMain();
        auto* button = window->findChild<QPushButton*>(opener);
        QVERIFY(button);
        // click() runs the connected slots before it returns, so the dialog can be asked for at
        // once. This needs a dialog that does not block: a nested exec() would hold the test here
        // until it was closed.
        button->click();
        QWidget* dialog = window->openDialog();
        QVERIFY(dialog && dialog->isVisible());
        for (QPushButton* command : dialog->findChildren<QPushButton*>())
            QVERIFY2(isDeskCursor(command->cursor()), qPrintable(command->objectName()));
        dialog->close();
    }

    void backgroundShowsAboveTheTabsAndKeepsTheTitleReadable()
    {
        TestDesk desk;
        auto window = desk.startMain();
        Ui::mainfrm& ui = window->ui();
        // Both images are brought to the same format, so that the pixel values compare directly.
        const QImage picture = platform::backgroundPicture().toImage().convertToFormat(QImage::Format_RGB32);
        const QImage shown = window->grab().toImage().convertToFormat(QImage::Format_RGB32);
        // The loops below use the same coordinates in both images, so their sizes must agree
        // first.
        QCOMPARE(shown.size(), picture.size());

        // Images are in device pixels: map the places of the window onto them.
        const qreal ratio = picture.devicePixelRatio();
        // Position and size are scaled separately and rounded: at ratio 2, a 30 x 5 rectangle at
        // (10, 20) becomes 60 x 10 at (20, 40).
        auto device = [ratio](const QRect& rect) {
            return QRect((QPointF(rect.topLeft()) * ratio).toPoint(), (QSizeF(rect.size()) * ratio).toSize());
        };

        // The band above the tab control shows the picture, outside the title.
        const QRect title = device(ui.Label1->geometry());
        const int band = int(ui.SSTab1->y() * ratio);
        int same = 0;
        int compared = 0;
        for (int y = 0; y < band; ++y)
            for (int x = 0; x < shown.width(); ++x) {
                if (title.contains(x, y))
                    continue;
                ++compared;
                same += shown.pixel(x, y) == picture.pixel(x, y) ? 1 : 0;
            }
        // More than nine tenths must match: of 1000 compared pixels, at least 901. With nothing
        // compared the check fails, as 0 is not greater than 0.
        QVERIFY2(same > compared * 9 / 10, qPrintable(QStringLiteral("%1 of %2").arg(same).arg(compared)));

        // The red title, large and bold, keeps a contrast of 3:1 or more to every pixel behind it.
        const QColor red(0xFF, 0x00, 0x00);
        // 21 is the highest ratio there can be, black against white, so every pixel can only lower
        // it. For red to reach 3:1, a pixel needs a luminance of at most about 0.038 or at least
        // about 0.738.
        double worst = 21;
        for (int y = title.top(); y <= title.bottom(); ++y)
            for (int x = title.left(); x <= title.right(); ++x)
                worst = std::min(worst, contrast(red, QColor(picture.pixel(x, y))));
        QVERIFY2(worst >= 3.0, qPrintable(QString::number(worst)));

        // Nothing of the picture is drawn over a control: a text box looks as it does on its own.
        ui.SSTab1->setCurrentIndex(0);
        const QImage withBackground = window->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QImage alone = ui.Text1->grab().toImage().convertToFormat(QImage::Format_RGB32);
        // Three logical pixels are left out on each side, so only the inside of the box is
        // compared and not its edge.
        const QRect inner = device(QRect(QPoint(0, 0), ui.Text1->size()).adjusted(3, 3, -3, -3));
        // mapTo adds up the offsets of all parents between the box and the window. The 1 x 1 size
        // only lets the point go through the same scaling as the rectangles.
        const QPoint place = device(QRect(ui.Text1->mapTo(window.get(), QPoint(0, 0)), QSize(1, 1))).topLeft();
        QCOMPARE(withBackground.copy(inner.translated(place)), alone.copy(inner));
        // The same area must also differ from the picture, which shows that the box really covers
        // it.
        QVERIFY(withBackground.copy(inner.translated(place)) != picture.copy(inner.translated(place)));
    }

    void titleFontsResolveToKaiFaces_data()
    {
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("family");
        QTest::addColumn<double>("pointSize");
        QTest::addColumn<bool>("bold");
        QTest::newRow("Label1") << "Label1" << platform::kKaiFamily << 14.25 << true;
        QTest::newRow("Label21") << "Label21" << platform::kShuFamily << 21.75 << false;
    }
    void titleFontsResolveToKaiFaces()
    {
        QFETCH(QString, label);
        QFETCH(QString, family);
        QFETCH(double, pointSize);
        QFETCH(bool, bold);
        TestDesk desk;
        auto window = desk.startMain();
        auto* title = window->findChild<QLabel*>(label);
        QVERIFY(title);

        const QFont font = title->font();
        // These three checks concern the font asked for; QFontInfo below tells which font was
        // matched to it, and that may differ.
        QCOMPARE(font.family(), family);
        QCOMPARE(font.pointSizeF(), pointSize);
        QCOMPARE(font.bold(), bold);
        // The face drawn is an installed Kai or handwritten Kai face, not the general fallback...
        const QFontInfo info(font);
        // The match is on Latin letters in any case, so the family must be reported with "kai" in
        // its name.
        QVERIFY2(info.family().contains(QStringLiteral("kai"), Qt::CaseInsensitive), qPrintable(info.family()));
        QCOMPARE(info.bold(), bold);
        // ...and it has a glyph for every character of the title, so no box is drawn.
        const QRawFont raw = QRawFont::fromFont(font);
        QVERIFY(raw.isValid());
        // The title is checked one UTF-16 unit at a time, which suits characters that take a
        // single unit.
        for (const QChar character : title->text())
            QVERIFY2(raw.supportsCharacter(character),
                     qPrintable(QString(character) + QStringLiteral(" in ") + raw.familyName()));
    }

    void handwrittenTitleUsesItsOwnFace()
    {
        // "方正舒体" is a brush hand: where a handwritten face is installed it is not the plain Kai.
        TestDesk desk;
        auto window = desk.startMain();
        // The resolved families are compared, because the requested names differ even when both
        // fall back to one face.
        const QString kai = QFontInfo(window->ui().Label1->font()).family();
        const QString shu = QFontInfo(window->ui().Label21->font()).family();
        QVERIFY2(kai != shu, qPrintable(kai));
    }

    // fontconfig names the fonts in the locale's language (文泉驿微米黑 under zh_CN): every window
    // is drawn with the same fonts, to the pixel, whatever the locale.
    void everyLocaleDrawsTheSameWindows_data()
    {
        QTest::addColumn<QString>("locale");
        for (const char* locale : {"zh_CN.UTF-8", "zh_TW.UTF-8", "en_US.UTF-8"})
            QTest::newRow(locale) << QString::fromLatin1(locale);
    }
    void everyLocaleDrawsTheSameWindows()
    {
        QFETCH(QString, locale);
        QTemporaryDir base;
        // Runs the drawing program in a process of its own, since the locale is taken from the
        // environment at start. The name serves as both locale and folder. A crash or a non-zero
        // exit code gives an empty string, which the caller checks, as QVERIFY cannot return from
        // a lambda that yields a value.
        const auto grab = [&](const QString& name) {
            const QString folder = base.filePath(name);
            QDir().mkpath(folder);
            QProcess process;
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            // LANGUAGE can outrank the other variables when translations are chosen, so an
            // inherited value would disturb the run. LC_ALL, set below, overrides every single LC_
            // variable.
            environment.remove(QStringLiteral("LANGUAGE"));
            environment.insert(QStringLiteral("LANG"), name);
            environment.insert(QStringLiteral("LC_ALL"), name);
            process.setProcessEnvironment(environment);
            process.start(QStringLiteral(BORVIK_LOOKGRAB), {folder});
            process.waitForFinished(60000);
            return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0 ? folder : QString();
        };
        const QString c = grab(QStringLiteral("C.UTF-8"));
        const QString other = grab(locale);
        QVERIFY(!c.isEmpty() && !other.isEmpty());
        const QStringList pictures = QDir(c).entryList({QStringLiteral("*.png")});
        // A fixed count keeps an empty folder from passing the loop without any comparison.
        QCOMPARE(pictures.size(), 6);
        for (const QString& picture : pictures) {
            const QImage expected(QDir(c).filePath(picture));
            const QImage drawn(QDir(other).filePath(picture));
            // A picture absent from the other folder loads as a null image and so differs from the
            // expected one.
            QVERIFY2(!expected.isNull() && drawn == expected, qPrintable(picture));
        }
    }

    // Qt's own texts are Chinese in any locale: a text box's context menu, the file dialog.
    void qtSpeaksChinese()
    {
        QLineEdit box;
        // The caller owns the menu that createStandardContextMenu returns. Declared after the box,
        // it is destroyed before it.
        const std::unique_ptr<QMenu> menu(box.createStandardContextMenu());
        QStringList texts;
        for (QAction* action : menu->actions()) {
            // The text after the tab has to go, or "Ctrl" in a shortcut would count as English
            // below.
            if (!action->isSeparator())
                texts << action->text().section(u'\t', 0, 0); // the shortcut aside
        }
        QCOMPARE(texts.size(), 7);
        QVERIFY2(texts.first().startsWith(QStringLiteral("撤消")) || texts.first().startsWith(QStringLiteral("撤销")),
                 qPrintable(texts.join(u' ')));
        // Two letters in a row count as English; a lone letter, such as the mnemonic in "(&U)", is
        // allowed.
        const QRegularExpression english(QStringLiteral("[A-Za-z]{2,}"));
        for (const QString& text : texts)
            QVERIFY2(!text.contains(english), qPrintable(texts.join(u' ')));
        // translate() returns the source text when it finds no translation, so a missing one shows
        // up as English here.
        QVERIFY(!QCoreApplication::translate("QFileDialog", "Look in:").contains(english));
        QVERIFY(!QCoreApplication::translate("QPrintDialog", "Print").contains(english));
    }

    void labelsInTheirColours_data()
    {
        QTest::addColumn<QString>("label");
        QTest::addColumn<QColor>("colour");
        QTest::newRow("Label1 red") << "Label1" << QColor(0xFF, 0x00, 0x00);
        QTest::newRow("Label21 red") << "Label21" << QColor(0xFF, 0x00, 0x00);
        QTest::newRow("Label22 light blue") << "Label22" << QColor(0x80, 0x80, 0xFF);
    }
    void labelsInTheirColours()
    {
        QFETCH(QString, label);
        QFETCH(QColor, colour);
        TestDesk desk;
        auto window = desk.startMain();
        auto* widget = window->findChild<QLabel*>(label);
        QVERIFY(widget);
        // Styles and style sheets may change the palette when a widget is polished, so this is
        // done before the colour is read.
        widget->ensurePolished();
        QCOMPARE(widget->palette().color(QPalette::WindowText), colour);
    }
};

// The class with Q_OBJECT is defined in this source file, so its moc output is included here,
// after the definition.
BORVIK_TEST(LookCheck)
#include "lookcheck.moc"
