// SPDX-License-Identifier: GPL-3.0-or-later

#include "mainfrm.h"

#include "book/book_in.h"
#include "book/book_out.h"
#include "book/book_record.h"
#include "bookquerypanel.h"
#include "cd/cd_in.h"
#include "cd/cd_out.h"
#include "cd/cd_record.h"
#include "cdquerypanel.h"
#include "overdue.h"
#include "platform/fonts.h"
#include "platform/pictures.h"
#include "platform/services.h"
#include "platform/twips.h"
#include "store/paths.h"
#include "store/upgrade.h"
#include "ui_mainfrm.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QTabBar>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace {

const QString kAboutSoftware =
    QStringLiteral("Borvik 是俱乐部借阅台的桌面程序，管理俱乐部收藏的光盘和图书。\n\n"
                   "它记下每件藏品借给了哪位会员（会员号、姓名、联系方式）、借出日期和归还日期，"
                   "办理借出、归还和增删记录，按名称查找，并在每次启动时列出借用超时的光盘和图书。\n\n"
                   "所有数据保存在两个数据库文件中：“光盘借用管理.mdb”和“图书借用.mdb”，放在你的数据文件夹里"
                   "（或者俱乐部指定的文件夹里）。");

const QString kAboutMakers =
    QStringLiteral("Borvik 由 Velmara 开发。\n\n"
                   "Velmara 是一个为小型俱乐部和社团编写实用软件的团队。我们相信，一张借阅登记表也值得"
                   "做得准确、快速、可靠：一位管理员、一台电脑，就能把几百件藏品的借还情况管得清清楚楚。\n\n"
                   "程序只在本机上工作，不联网，不收集任何信息；每一次借出和归还都立即保存到数据库文件，"
                   "即使突然断电，已保存的记录也不会丢失。\n\n"
                   "欢迎使用 VelmaraBorvik！");

// A plain top-level widget tells assistive tools it is a filler; the main window is a window
// (a frame to a screen reader), as every dialog is a dialog.
QAccessibleInterface* mainWindowAccessible(const QString& className, QObject* object)
{
    if (className == QLatin1String("mainfrm") && object && object->isWidgetType())
        return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Window);
    return nullptr;
}

} // namespace

mainfrm::mainfrm(QWidget* parent) : QWidget(parent), m_ui(std::make_unique<Ui::mainfrm>()), m_handOff(this)
{
    m_ui->setupUi(this);
    QAccessible::installFactory(mainWindowAccessible);
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(platform::twipsSize(10395, 7410));
    setWindowIcon(platform::windowIcon());
    platform::showBackgroundPicture(this);
    setCursor(platform::deskCursor());
    m_ui->SSTab1->setCursor(platform::deskCursor());
    platform::giveButtonsDeskCursor(this);
    m_ui->Image1->setPixmap(platform::aboutPicture());

    m_ui->Label1->setFont(platform::titleFont(platform::kKaiFamily, 14.25, true));
    m_ui->Label1->setStyleSheet(QStringLiteral("color: #FF0000; background: transparent;"));
    m_ui->Label21->setFont(platform::titleFont(platform::kShuFamily, 21.75, false));
    m_ui->Label21->setStyleSheet(QStringLiteral("color: #FF0000; background: transparent;"));
    m_ui->Label22->setStyleSheet(QStringLiteral("color: #8080FF;"));
    m_ui->Frame6->setStyleSheet(QStringLiteral("QGroupBox#Frame6 { color: #C0C0C0; }"));
    m_ui->Label23->setText(kAboutSoftware);
    m_ui->Label24->setText(kAboutMakers);
    m_ui->SSTab1->tabBar()->setStyleSheet(
        QStringLiteral("QTabBar::tab { height: %1px; }").arg(platform::pixels(520) - 4));
    m_ui->SSTab1->setCurrentIndex(2);

    // Auto-sized labels take the size of their text.
    for (QLabel* label : {m_ui->Label4, m_ui->Label8, m_ui->Label19, m_ui->Label20, m_ui->Label22})
        label->adjustSize();

    m_ui->MSFlexGrid1->setDataSource(&m_data1);
    m_ui->MSFlexGrid3->setDataSource(&m_data4);
    m_ui->MSFlexGrid2->setDataSource(&m_data2);
    m_ui->MSFlexGrid2->setFixedCols(0);
    m_ui->MSFlexGrid2->setCols(8);
    m_ui->MSFlexGrid2->setBackColorBkg(QColor(0xE0, 0xE0, 0xE0));

    m_cdQuery = std::make_unique<CdQueryPanel>(*m_ui, m_data3);
    m_bookQuery = std::make_unique<BookQueryPanel>(*m_ui, m_data5);
    m_overdue = std::make_unique<OverdueViews>(*m_ui, m_data2, m_data6);

    connect(m_ui->Command1, &QPushButton::clicked, this, &mainfrm::onCommand1Clicked);
    connect(m_ui->Command2, &QPushButton::clicked, this, &mainfrm::onCommand2Clicked);
    connect(m_ui->Command3, &QPushButton::clicked, this, &mainfrm::onCommand3Clicked);
    connect(m_ui->Command4, &QPushButton::clicked, this, &mainfrm::onCommand4Clicked);
    connect(m_ui->Command5, &QPushButton::clicked, this, &mainfrm::onCommand5Clicked);
    connect(m_ui->Command6, &QPushButton::clicked, this, &mainfrm::onCommand6Clicked);
    connect(m_ui->Command7, &QPushButton::clicked, this, &mainfrm::onCommand7Clicked);
}

mainfrm::~mainfrm()
{
    // Dialogs are top-level windows of their own; the hidden ones go with the main window.
    delete m_bookIn;
    delete m_bookOut;
    delete m_bookRecord;
    delete m_dialog;
}

void mainfrm::load()
{
    // Point the data controls at their files; the book dialogs are made now, for their Data1.
    const QString cdPath = store::cdDatabasePath();
    const QString bookPath = store::bookDatabasePath();
    for (store::DataControl* control : {&m_data1, &m_data2, &m_data3})
        control->setDatabaseName(cdPath);
    for (store::DataControl* control : {&m_data4, &m_data5, &m_data6})
        control->setDatabaseName(bookPath);
    getOrMakeBookIn().data1().setDatabaseName(bookPath);
    getOrMakeBookOut().data1().setDatabaseName(bookPath);
    getOrMakeBookRecord().data1().setDatabaseName(bookPath);
    // Both files are checked now, so that a bad file is named before anything is read or written;
    // a file made before gets what the files hold now (its history) before anything is saved.
    const auto cdFile = store::Connection::open(cdPath, store::cdTable());
    const auto bookFile = store::Connection::open(bookPath, store::bookTable());
    store::upgradeFile(*cdFile, store::cdTable());
    store::upgradeFile(*bookFile, store::bookTable());

    // The CD panel's browse buttons start disabled.
    m_ui->Command8->setEnabled(false);
    m_ui->Command9->setEnabled(false);

    // Lay out the two lists: their columns, then the widths the window sets.
    m_ui->MSFlexGrid1->setCols(9);
    m_ui->MSFlexGrid1->setColWidth(0, 120);
    m_ui->MSFlexGrid1->setColWidth(3, 1200);
    m_ui->MSFlexGrid1->setColWidth(4, 1100);
    m_ui->MSFlexGrid1->setColWidth(6, 1400);
    m_ui->MSFlexGrid3->setCols(10);
    m_ui->MSFlexGrid3->setColWidth(0, 120);
    m_ui->MSFlexGrid3->setColWidth(3, 1200);
    m_ui->MSFlexGrid3->setColWidth(4, 1100);
    m_ui->MSFlexGrid3->setColWidth(6, 1400);
    m_ui->MSFlexGrid3->setColWidth(8, 1700);

    // The overdue sweep over the CD table, then the book table, and its two views.
    m_overdue->sweep(platform::today());

    // The book panel's browse buttons start disabled.
    m_ui->Command10->setEnabled(false);
    m_ui->Command11->setEnabled(false);

    // The controls with a record source open it, after the sweep.
    m_data1.setRecordSource(store::Query::wholeTable(store::cdTable()));
    m_data1.refresh();
    m_data4.setRecordSource(store::Query::wholeTable(store::bookTable()));
    m_data4.refresh();
    m_data5.setRecordSource(store::Query::wholeTable(store::bookTable()));
    m_data5.refresh();

    // The pages the sweep and its views read (every overdue record, to count them) are of no
    // further use: the lists read theirs again as they are shown.
    for (store::DataControl* control : {&m_data1, &m_data4})
        control->connection()->releaseMemory();
#ifdef __GLIBC__
    // The engine has let go of the pages the sweep's transactions held; this hands the freed
    // memory back to the system rather than keeping it in reserve.
    malloc_trim(0);
#endif
}

namespace {

// The command that makes the missing files there (and the folder, when it is missing). The
// operator's own data folder is what the tool chooses by itself; any other folder is named,
// quoted for the shell.
QString makeFilesCommand(const store::DataFolder& folder)
{
    QString mkdb = store::programCommand(QStringLiteral("borvik-mkdb"));
    if (folder.source == store::DataFolder::Source::UserData)
        return mkdb;
    return mkdb + QLatin1Char(' ') + store::shellQuoted(folder.path);
}

// What to do about files that are not there: the command that makes them, or why it cannot.
QString makeFilesAdvice(const store::DataFolder& folder, const QString& what)
{
    const QString problem = store::folderWriteProblem(folder.path);
    if (problem.isEmpty())
        return QStringLiteral("\n可以用 borvik-mkdb 生成%1（已有的文件保持原样）：\n  ").arg(what) +
               makeFilesCommand(folder);
    return QStringLiteral("\n%1数据库文件不能在那里生成：请检查这个文件夹的权限，或者用 --dir 指定另一个文件夹。")
        .arg(problem);
}

} // namespace

QString mainfrm::startupFailureText(const store::Error& error)
{
    QString text = error.description();
    const store::DataFolder folder = store::dataFolder();
    const QString shown = QDir::toNativeSeparators(folder.path);
    const QString origin = store::dataFolderOrigin(folder.source);
    const QString missingFolder = store::missingDataFolderText(folder);
    if (error.kind() == store::Error::Kind::Missing && !missingFolder.isEmpty()) {
        text = missingFolder + QStringLiteral("Borvik 在那里找它的两个数据库文件“%1”和“%2”。")
                                   .arg(store::kCdFileName, store::kBookFileName);
        if (QFileInfo(folder.path).exists())
            text += QStringLiteral("\n请用 --dir 指定数据文件夹。");
        else
            text += makeFilesAdvice(folder, QStringLiteral("这个文件夹和其中的两个数据库文件"));
    } else if (error.kind() == store::Error::Kind::Missing) {
        QStringList absent;
        for (const QString& name : {store::kCdFileName, store::kBookFileName}) {
            if (!QFileInfo::exists(QDir(folder.path).filePath(name)))
                absent << QStringLiteral("“%1”").arg(name);
        }
        if (!absent.isEmpty()) {
            text += QStringLiteral("\n\nBorvik 在文件夹“%1”（%2）中找它的两个数据库文件“%3”和“%4”，%5")
                        .arg(shown, origin, store::kCdFileName, store::kBookFileName,
                             absent.size() == 2 ? QStringLiteral("这两个文件都不在那里。")
                                                : QStringLiteral("其中%1不在那里。").arg(absent.first()));
            text += makeFilesAdvice(folder, QStringLiteral("缺少的文件"));
        }
    } else if (error.kind() == store::Error::Kind::CannotOpen) {
        text += QStringLiteral("\n\n请检查这个文件的权限和它所在的文件夹“%1”（%2）的权限：运行 Borvik "
                               "的用户必须能读写它们。")
                    .arg(shown, origin);
    }
    return text + QStringLiteral("\n\n程序无法启动。");
}

book_in* mainfrm::bookIn() const
{
    return m_bookIn;
}

book_out* mainfrm::bookOut() const
{
    return m_bookOut;
}

book_record* mainfrm::bookRecord() const
{
    return m_bookRecord;
}

book_in& mainfrm::getOrMakeBookIn()
{
    if (!m_bookIn)
        m_bookIn = new book_in(&m_handOff, &m_data4);
    return *m_bookIn;
}

book_out& mainfrm::getOrMakeBookOut()
{
    if (!m_bookOut)
        m_bookOut = new book_out(&m_handOff, &m_data4);
    return *m_bookOut;
}

book_record& mainfrm::getOrMakeBookRecord()
{
    if (!m_bookRecord)
        m_bookRecord = new book_record(&m_handOff, &m_data4);
    return *m_bookRecord;
}

void mainfrm::openDialogWindow(QWidget* dialog)
{
    m_dialog = dialog;
    m_handOff.open(dialog);
}

void mainfrm::onCommand1Clicked()
{
    openDialogWindow(new cd_out(&m_handOff, &m_data1));
}

void mainfrm::onCommand2Clicked()
{
    openDialogWindow(new cd_in(&m_handOff, &m_data1));
}

void mainfrm::onCommand3Clicked()
{
    openDialogWindow(new cd_record(&m_handOff, &m_data1));
}

void mainfrm::onCommand4Clicked()
{
    platform::endProgram();
}

void mainfrm::onCommand5Clicked()
{
    openDialogWindow(&getOrMakeBookOut());
}

void mainfrm::onCommand6Clicked()
{
    openDialogWindow(&getOrMakeBookIn());
}

void mainfrm::onCommand7Clicked()
{
    openDialogWindow(&getOrMakeBookRecord());
}

void mainfrm::closeEvent(QCloseEvent* event)
{
    // While a dialog is open the main window takes no input, its close box included.
    if (m_handOff.dialogOpen() || !isEnabled()) {
        event->ignore();
        return;
    }
    event->accept();
}

void mainfrm::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    placeTabPages();
}

void mainfrm::placeTabPages()
{
    // Places on the tabs are given relative to the tab control, tab strip included; the pages
    // of QTabWidget start below the strip, so move their controls up by the page's offset.
    if (m_pagesPlaced)
        return;
    m_pagesPlaced = true;
    QTabWidget* tabs = m_ui->SSTab1;
    for (int i = 0; i < tabs->count(); ++i) {
        QWidget* page = tabs->widget(i);
        const QPoint offset = page->mapTo(tabs, QPoint(0, 0));
        for (QObject* child : page->children()) {
            if (auto* widget = qobject_cast<QWidget*>(child))
                widget->move(widget->pos() - offset);
        }
    }
}
