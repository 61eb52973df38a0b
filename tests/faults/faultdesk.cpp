// SPDX-License-Identifier: GPL-3.0-or-later

#include "faultdesk.h"

#include "store/tables.h"

#include <QDir>
#include <QFile>
#include <QTest>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/mount.h>
#include <unistd.h>

namespace faults {

// A file that cannot be opened gives the same empty array as a file with no bytes, so a caller
// that has to tell the two apart must check for the file itself.
QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

// Replaces the whole content. A write that takes fewer bytes than given counts as failed, and by
// then the old content is already gone, since opening truncates.
bool writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// Takes a snapshot by value, so one read before a press and one read after it can be compared with
// ==.
Files Files::read(const TestDesk& desk)
{
    return {fileBytes(desk.cdPath()), fileBytes(desk.bookPath())};
}

// The lock is held once the constructor returns. Failing to get it ends the run through qFatal, so
// a test never goes on without the lock it relies on.
ExclusiveLock::ExclusiveLock(const QString& path)
{
    // Without SQLITE_OPEN_CREATE a wrong path fails here instead of leaving a new empty file.
    // BEGIN EXCLUSIVE takes the lock at once, where a plain BEGIN would wait for the first
    // statement that needs it.
    if (sqlite3_open_v2(path.toUtf8().constData(), &m_db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK ||
        sqlite3_exec(m_db, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr) != SQLITE_OK)
        qFatal("cannot lock %s: %s", qPrintable(path), sqlite3_errmsg(m_db));
}

ExclusiveLock::~ExclusiveLock()
{
    release();
}

// May be called more than once: the null pointer left behind makes later calls, the destructor's
// included, do nothing.
void ExclusiveLock::release()
{
    if (!m_db)
        return;
    sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(m_db);
    m_db = nullptr;
}

Mount::~Mount()
{
    // Detached at once even while a file on it is still open; it goes when the last one closes.
    ::umount2(QFile::encodeName(m_folder).constData(), MNT_DETACH);
}

// On failure returns null and puts the reason in *why, which must therefore point to a string; on
// success *why is left untouched.
std::unique_ptr<Mount> Mount::tmpfs(const QString& folder, qint64 bytes, QString* why)
{
    QDir().mkpath(folder);
    // The size option is in bytes, so 65536 becomes "size=65536"; the kernel rounds it up to whole
    // pages.
    const QByteArray options = "size=" + QByteArray::number(bytes);
    if (::mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", MS_NOSUID | MS_NODEV, options.constData()) !=
        0) {
        *why = QStringLiteral("cannot mount a tmpfs: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
        return nullptr;
    }
    return std::unique_ptr<Mount>(new Mount(folder));
}

// Works in two mounts, because Linux ignores the read-only flag on the call that creates a bind
// mount and honours it only on a remount. The source stays as writable as before through its own
// path.
std::unique_ptr<Mount> Mount::readOnlyView(const QString& source, const QString& folder, QString* why)
{
    QDir().mkpath(folder);
    const QByteArray target = QFile::encodeName(folder);
    if (::mount(QFile::encodeName(source).constData(), target.constData(), nullptr, MS_BIND, nullptr) != 0) {
        *why = QStringLiteral("cannot bind-mount a folder: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
        return nullptr;
    }
    // Owned before the remount, so that if the remount fails, returning null destroys this object
    // and detaches the bind mount that is still writable.
    std::unique_ptr<Mount> mount(new Mount(folder));
    if (::mount(nullptr, target.constData(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) != 0) {
        *why =
            QStringLiteral("cannot make a bind mount read-only: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
        return nullptr;
    }
    return mount;
}

QString fillUp(const QString& folder)
{
    const QString path = QDir(folder).filePath(QStringLiteral("filler"));
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0)
        qFatal("cannot make %s", qPrintable(path));
    // Big pieces first, then ever smaller ones, until not one byte more fits.
    const QByteArray piece(1 << 16, 'x');
    // The size runs 65536, 32768 and so on down to 1, then halves to 0 and ends the loop. Each
    // size repeats while it is written whole; a short or failed write moves on to the next smaller
    // one.
    for (qsizetype size = piece.size(); size > 0; size /= 2) {
        while (::write(fd, piece.constData(), size_t(size)) == size) {
        }
    }
    ::fsync(fd);
    ::close(fd);
    // Deleting the file at this path gives the space back.
    return path;
}

QWidget* widget(QWidget* window, const char* name)
{
    auto* found = window->findChild<QWidget*>(QString::fromLatin1(name));
    if (!found)
        qFatal("no control %s in %s", name, window->metaObject()->className());
    return found;
}

// Turns a control of another class into a stop with a clear message instead of a null pointer in
// the caller. The template is defined in this file alone, so other files reach it through box,
// button and option.
template <typename T> T* typed(QWidget* window, const char* name)
{
    auto* found = qobject_cast<T*>(widget(window, name));
    if (!found)
        qFatal("control %s of %s is not of the type asked for", name, window->metaObject()->className());
    return found;
}

QLineEdit* box(QWidget* window, const char* name)
{
    return typed<QLineEdit>(window, name);
}

QPushButton* button(QWidget* window, const char* name)
{
    return typed<QPushButton>(window, name);
}

QRadioButton* option(QWidget* window, const char* name)
{
    return typed<QRadioButton>(window, name);
}

// insert() replaces the selection, so old and new text are swapped in one step. Unlike setText(),
// it also passes the result through the box's validator, as input from a user would.
void paste(QLineEdit* box, const QString& text)
{
    box->selectAll();
    box->insert(text);
}

QStringList storedRows(const QList<QVariantList>& rows)
{
    QStringList lines;
    for (const QVariantList& row : rows) {
        QStringList cells;
        // An invalid variant is Null, while an empty string stays empty: the cells C2, Null and ""
        // become "C2|∅|".
        for (const QVariant& cell : row)
            cells << (cell.isValid() ? cell.toString() : QStringLiteral("∅"));
        lines << cells.join(u'|');
    }
    return lines;
}

const char* saveName(Save save)
{
    // There is no default case, so a compiler that checks switches over enums can point out a
    // newly added Save that has no name here.
    switch (save) {
    case Save::CdLend:
        return "CD lending";
    case Save::CdReturn:
        return "CD return";
    case Save::CdAdd:
        return "CD add";
    case Save::CdDelete:
        return "CD delete";
    case Save::BookLend:
        return "book lending";
    case Save::BookReturn:
        return "book return";
    case Save::BookAdd:
        return "book add";
    case Save::BookDelete:
        return "book delete";
    }
    return "?";
}

// Rests on the order of the enum: the CD saves come first and BookLend starts the book saves. A
// new CD save must be placed before BookLend.
bool inBookFile(Save save)
{
    return save >= Save::BookLend;
}

void insertFixture(TestDesk& desk)
{
    desk.insertCd(QStringLiteral("C1"), QStringLiteral("天鹅湖"));
    // The lent CD. Its member number has to be set, because a return is recognised by that cell
    // becoming Null.
    desk.insertCd({QStringLiteral("C2"),
                   QStringLiteral("卡门"),
                   QStringLiteral("M2"),
                   QStringLiteral("李四"),
                   {},
                   QStringLiteral("137"),
                   {},
                   {}});
    desk.insertCd(QStringLiteral("C3"), QStringLiteral("茶花女"));
    desk.insertBook(QStringLiteral("B1"), QStringLiteral("红楼梦"));
    // The two tables order their columns differently: "137" is the eighth value here but the sixth
    // in the CD record above.
    desk.insertBook({QStringLiteral("B2"),
                     QStringLiteral("水浒传"),
                     QStringLiteral("M2"),
                     QStringLiteral("李四"),
                     {},
                     {},
                     {},
                     QStringLiteral("137")});
    desk.insertBook(QStringLiteral("B3"), QStringLiteral("西游记"));
}

namespace {

// The objectName of the main window's button, and the class name the dialog it opens must report.
struct Opening {
    const char* mainButton;
    const char* dialogClass;
};

// Adding and deleting share one dialog in each table, so the eight saves map to six dialogs.
Opening openingOf(Save save)
{
    switch (save) {
    case Save::CdLend:
        return {"Command1", "cd_out"};
    case Save::CdReturn:
        return {"Command2", "cd_in"};
    case Save::CdAdd:
    case Save::CdDelete:
        return {"Command3", "cd_record"};
    case Save::BookLend:
        return {"Command5", "book_out"};
    case Save::BookReturn:
        return {"Command6", "book_in"};
    case Save::BookAdd:
    case Save::BookDelete:
        return {"Command7", "book_record"};
    }
    return {"", ""};
}

// Clears first, because a dialog that is still open may hold text from an earlier press and the
// typed keys would be added to it.
void retype(QWidget* dialog, const char* name, const QString& text)
{
    QLineEdit* target = box(dialog, name);
    target->clear();
    typeText(target, text);
}

// Clicking a radio button that is already checked changes nothing yet still emits clicked, so the
// click is sent only when it alters the choice.
void select(QWidget* dialog, const char* name)
{
    QRadioButton* choice = option(dialog, name);
    if (!choice->isChecked())
        QTest::mouseClick(choice, Qt::LeftButton);
}

// Numbers are compared exactly, so "c1" is not found as "C1"; a test that changes the stored
// letter case must restore it before asking.
QVariant cell(const QList<QVariantList>& rows, const QString& number, int position)
{
    for (const QVariantList& row : rows) {
        if (row.value(0).toString() == number)
            return row.value(position);
    }
    // A valid string rather than an invalid variant: a return is judged by its cell being Null,
    // and a record that had vanished must not pass for one that was returned.
    return QStringLiteral("(no record %1)").arg(number);
}

bool hasRecord(const QList<QVariantList>& rows, const QString& number)
{
    for (const QVariantList& row : rows) {
        if (row.value(0).toString() == number)
            return true;
    }
    return false;
}

} // namespace

QWidget* open(mainfrm& main, Save save)
{
    const Opening opening = openingOf(save);
    QWidget* dialog = main.openDialog();
    // A visible dialog of the right class is used again, so an add followed by a delete can work
    // in the same window. Otherwise the main window's button is clicked and the result is checked
    // below.
    if (!dialog || !dialog->isVisible() || qstrcmp(dialog->metaObject()->className(), opening.dialogClass) != 0) {
        QTest::mouseClick(button(&main, opening.mainButton), Qt::LeftButton);
        dialog = main.openDialog();
    }
    if (!dialog || qstrcmp(dialog->metaObject()->className(), opening.dialogClass) != 0)
        qFatal("%s did not open %s", opening.mainButton, opening.dialogClass);
    return dialog;
}

// The answer is queued before the click because the question comes up while the click is being
// handled, and mouseClick() returns only after that.
QWidget* press(mainfrm& main, TestDesk& desk, Save save, const QString& contact)
{
    QWidget* dialog = open(main, save);

    switch (save) {
    case Save::CdLend:
        // Here Text2 takes the borrower's name and Text3 the member number; the book lending
        // further down has these two the other way round.
        retype(dialog, "Text1", QStringLiteral("C1"));
        retype(dialog, "Text2", QStringLiteral("王五"));
        retype(dialog, "Text3", QStringLiteral("M9"));
        paste(box(dialog, "Text4"), contact);
        retype(dialog, "Text5", QStringLiteral("7"));
        desk.boxes().queue(platform::Answer::Yes);
        QTest::mouseClick(button(dialog, "Command2"), Qt::LeftButton);
        break;
    case Save::CdReturn:
        select(dialog, "Option1");
        retype(dialog, "Text1", QStringLiteral("C2"));
        desk.boxes().queue(platform::Answer::Yes);
        QTest::mouseClick(button(dialog, "Command2"), Qt::LeftButton);
        break;
    case Save::CdAdd:
        retype(dialog, "Text2", QStringLiteral("C9"));
        retype(dialog, "Text3", QStringLiteral("新唱片"));
        desk.boxes().queue(platform::Answer::Yes);
        QTest::mouseClick(button(dialog, "Command2"), Qt::LeftButton);
        break;
    case Save::CdDelete:
        select(dialog, "Option1");
        retype(dialog, "Text1", QStringLiteral("C1"));
        desk.boxes().queue(platform::Answer::Yes);
        QTest::mouseClick(button(dialog, "Command1"), Qt::LeftButton);
        break;
    // The one press that queues no answer before its click.
    case Save::BookLend:
        retype(dialog, "Text1", QStringLiteral("B1"));
        retype(dialog, "Text2", QStringLiteral("M9"));
        retype(dialog, "Text3", QStringLiteral("王五"));
        paste(box(dialog, "Text4"), contact);
        retype(dialog, "Text6", QStringLiteral("7"));
        QTest::mouseClick(button(dialog, "Command1"), Qt::LeftButton);
        break;
    case Save::BookReturn:
        select(dialog, "Option1");
        retype(dialog, "Text1", QStringLiteral("B2"));
        desk.boxes().queue(platform::Answer::Yes);
        QTest::mouseClick(button(dialog, "Command1"), Qt::LeftButton);
        break;
    case Save::BookAdd:
        select(dialog, "Option2");
        retype(dialog, "Text2", QStringLiteral("B9"));
        retype(dialog, "Text3", QStringLiteral("新书"));
        desk.boxes().queue(platform::Answer::Ok);
        QTest::mouseClick(button(dialog, "Command4"), Qt::LeftButton);
        break;
    case Save::BookDelete:
        select(dialog, "Option1");
        retype(dialog, "Text1", QStringLiteral("B1"));
        desk.boxes().queue(platform::Answer::Ok);
        QTest::mouseClick(button(dialog, "Command2"), Qt::LeftButton);
        break;
    }
    return dialog;
}

// Looks for the exact values press() types, such as M9 or C9, so the two functions must be changed
// together.
bool saved(const TestDesk& desk, Save save)
{
    const QList<QVariantList> cds = desk.cdRows();
    const QList<QVariantList> books = desk.bookRows();
    switch (save) {
    case Save::CdLend:
        return cell(cds, QStringLiteral("C1"), store::cd::MemberNumber) == QVariant(QStringLiteral("M9"));
    case Save::CdReturn:
        // Returning clears the member number, and a stored Null reads back as an invalid variant.
        return !cell(cds, QStringLiteral("C2"), store::cd::MemberNumber).isValid();
    case Save::CdAdd:
        return hasRecord(cds, QStringLiteral("C9"));
    case Save::CdDelete:
        // C2 must still be there, so a delete that emptied the whole table does not count as
        // saved.
        return !hasRecord(cds, QStringLiteral("C1")) && hasRecord(cds, QStringLiteral("C2"));
    case Save::BookLend:
        return cell(books, QStringLiteral("B1"), store::book::MemberNumber) == QVariant(QStringLiteral("M9"));
    case Save::BookReturn:
        return !cell(books, QStringLiteral("B2"), store::book::MemberNumber).isValid();
    case Save::BookAdd:
        return hasRecord(books, QStringLiteral("B9"));
    case Save::BookDelete:
        return !hasRecord(books, QStringLiteral("B1")) && hasRecord(books, QStringLiteral("B2"));
    }
    return false;
}

bool isReportOf(Save save, const ShownBox& box)
{
    using platform::Buttons;
    using platform::Icon;
    if (box.buttons != Buttons::Ok)
        return false;
    // Only the book lending puts a lead before the description, so it is the only case that looks
    // at the text; the others are told by icon and title.
    switch (save) {
    case Save::BookLend:
        return box.icon == Icon::Warning && box.title == QStringLiteral("提示") &&
               box.text.startsWith(QStringLiteral("输入格式错误！"));
    case Save::BookReturn:
        return box.icon == Icon::None && box.title == platform::kApplicationTitle;
    default:
        return box.icon == Icon::Warning && box.title == QStringLiteral("提示");
    }
}

// Compares against what press() typed, and only in the boxes named in each case. After a failed CD
// lending, for example, Text3 and Text4 are not looked at.
bool boxesAfterFailure(Save save, QWidget* dialog)
{
    const auto text = [dialog](const char* name) { return box(dialog, name)->text(); };
    switch (save) {
    case Save::CdLend:
        return text("Text1") == QStringLiteral("C1") && text("Text2") == QStringLiteral("王五") &&
               text("Text5") == QStringLiteral("7");
    case Save::CdReturn:
        return text("Text1") == QStringLiteral("C2");
    case Save::CdAdd:
        return text("Text2") == QStringLiteral("C9") && text("Text3") == QStringLiteral("新唱片");
    case Save::CdDelete:
        return text("Text1") == QStringLiteral("C1");
    case Save::BookLend:
        // The error path empties the book and borrower boxes and keeps the dates and the days.
        return text("Text1").isEmpty() && text("Text2").isEmpty() && text("Text3").isEmpty() &&
               text("Text4").isEmpty() && text("Text6") == QStringLiteral("7") && !text("Text7").isEmpty();
    case Save::BookReturn:
    case Save::BookDelete:
        return text("Text1").isEmpty();
    case Save::BookAdd:
        return text("Text2") == QStringLiteral("B9") && text("Text3") == QStringLiteral("新书");
    }
    return false;
}

} // namespace faults
