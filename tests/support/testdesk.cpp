// SPDX-License-Identifier: GPL-3.0-or-later

#include "testdesk.h"

#include "desk/clock.h"
#include "main/mainfrm.h"
#include "platform/services.h"
#include "store/connection.h"
#include "store/dates.h"
#include "store/paths.h"
#include "store/schema.h"
#include "store/tables.h"

#include <QApplication>
#include <QFile>
#include <QKeyEvent>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <pwd.h>
#include <sqlite3.h>
#include <unistd.h>

// Puts a desk under the tests' control: two SQLite files in a data directory of its own, a clock,
// a beep counter and scripted message boxes, which TestDesk's constructor sets as process-wide
// hooks and its destructor takes out again. Since those hooks are shared, only one desk can be in
// force at a time. Tests fill and read the files over short-lived raw connections, apart from the
// program's own, and drive widgets with synthetic keys. The remaining helpers start other programs
// with planned faults or as a user whom file modes bind, and check message texts.
platform::Answer ScriptedMessageBoxes::show(const QString& text, platform::Buttons buttons, platform::Icon icon,
                                            const QString& title)
{
    const ShownBox box{text, buttons, icon, title.isEmpty() ? platform::kApplicationTitle : title};
    shown << box;
    // The box is already in shown and its answer not yet picked, so an answer queued during this
    // call can still serve this very box.
    if (onShow)
        onShow(box);
    // Answers go out in order, one to each box, whatever its buttons. With only Yes queued, an Ok
    // box shown first uses it up and the YesNo box after it gets No.
    if (!m_answers.isEmpty())
        return m_answers.takeFirst();
    // With no answer queued, a choice is declined and counted in unanswered, so a test can notice
    // a question it did not expect. An Ok box offers no choice and is not counted.
    switch (buttons) {
    case platform::Buttons::Ok:
        return platform::Answer::Ok;
    case platform::Buttons::OkCancel:
        ++unanswered;
        return platform::Answer::Cancel;
    case platform::Buttons::YesNo:
        ++unanswered;
        return platform::Answer::No;
    case platform::Buttons::RetryCancel:
        ++unanswered;
        return platform::Answer::Cancel;
    }
    return platform::Answer::Cancel;
}

// Leaves onShow set, so a callback installed earlier still runs for later boxes.
void ScriptedMessageBoxes::clear()
{
    shown.clear();
    m_answers.clear();
    unanswered = 0;
}

QStringList ScriptedMessageBoxes::texts() const
{
    QStringList list;
    for (const ShownBox& box : shown)
        list << box.text;
    return list;
}

TestDesk::TestDesk(const QDateTime& now) : m_now(now)
{
    // Comes first because cdPath() and bookPath() take their paths from the store, not from this
    // object.
    store::setDataDirectory(m_dir.path());
    store::createDatabaseFile(cdPath(), store::cdTable());
    store::createDatabaseFile(bookPath(), store::bookTable());
    // Reads m_now at each call, so the program's time follows the member rather than a copy made
    // here.
    desk::setClock([this] { return m_now; });
    platform::setBeeper([this] { ++m_beeps; });
    platform::setMessageBoxes(&m_boxes);
    platform::setEnder([](int) {});
}

// The clock, the beeper and the message boxes point into this object, so they are taken out while
// its members still exist.
TestDesk::~TestDesk()
{
    platform::setMessageBoxes(nullptr);
    desk::setClock({});
    platform::setBeeper({});
    platform::setEnder({});
    // Read-only mode is static too; left on by one test, it would reach the next desk.
    store::Connection::setReadOnly(false);
    store::setDataDirectory(QString());
}

QString TestDesk::cdPath() const
{
    return store::cdDatabasePath();
}

QString TestDesk::bookPath() const
{
    return store::bookDatabasePath();
}

// Uses the same conversion as insert(), so an expected date can be compared with the text in a
// row.
QString TestDesk::storedDate(const QDateTime& value)
{
    return store::toStorageText(value);
}

namespace {

// Opens without SQLITE_OPEN_CREATE, so a wrong path ends the test instead of quietly making an
// empty database.
struct RawDb {
    sqlite3* db = nullptr;
    explicit RawDb(const QString& path)
    {
        if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
            qFatal("test desk: cannot open %s", qPrintable(path));
        // Waits up to 5000 ms for a lock held by another connection, such as the program's, before
        // a statement fails as busy.
        sqlite3_busy_timeout(db, 5000);
    }
    ~RawDb() { sqlite3_close(db); }
};

// The name goes in as it stands, so it must contain no double quote.
QString quotedName(const QString& name)
{
    return QLatin1Char('"') + name + QLatin1Char('"');
}

} // namespace

void TestDesk::exec(const QString& path, const QString& sql) const
{
    RawDb raw(path);
    char* message = nullptr;
    if (sqlite3_exec(raw.db, sql.toUtf8().constData(), nullptr, nullptr, &message) != SQLITE_OK)
        qFatal("test desk: %s: %s", qPrintable(sql), message);
}

// The statement names no columns, so the row needs one value for each column, in the table's
// order.
void TestDesk::insert(const QString& path, const QString& table, const QVariantList& row) const
{
    RawDb raw(path);
    QStringList marks;
    for (int i = 0; i < row.size(); ++i)
        marks << QStringLiteral("?%1").arg(i + 1);
    const QString sql = QStringLiteral("INSERT INTO %1 VALUES (%2)").arg(quotedName(table), marks.join(u','));
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(raw.db, sql.toUtf8().constData(), -1, &statement, nullptr);
    for (int i = 0; i < row.size(); ++i) {
        const QVariant& value = row[i];
        // An invalid QVariant becomes NULL, while an empty string stays empty text.
        if (!value.isValid()) {
            sqlite3_bind_null(statement, i + 1);
            continue;
        }
        const QString text =
            value.typeId() == QMetaType::QDateTime ? store::toStorageText(value.toDateTime()) : value.toString();
        const QByteArray utf8 = text.toUtf8();
        // SQLITE_TRANSIENT makes SQLite copy the bytes; utf8 is gone before the statement runs
        // after the loop.
        sqlite3_bind_text(statement, i + 1, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
    }
    if (sqlite3_step(statement) != SQLITE_DONE)
        qFatal("test desk: insert failed: %s", sqlite3_errmsg(raw.db));
    sqlite3_finalize(statement);
}

QList<QVariantList> TestDesk::rows(const QString& path, const QString& table) const
{
    return select(path, QStringLiteral("SELECT * FROM %1 ORDER BY rowid").arg(quotedName(table)));
}

QList<QVariantList> TestDesk::select(const QString& path, const QString& sql) const
{
    RawDb raw(path);
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(raw.db, sql.toUtf8().constData(), -1, &statement, nullptr) != SQLITE_OK)
        qFatal("test desk: %s: %s", qPrintable(sql), sqlite3_errmsg(raw.db));
    QList<QVariantList> result;
    while (sqlite3_step(statement) == SQLITE_ROW) {
        QVariantList row;
        for (int c = 0; c < sqlite3_column_count(statement); ++c) {
            // Mirrors insert(): NULL comes back as an invalid QVariant, all else as a string, so a
            // stored 5 compares as "5".
            if (sqlite3_column_type(statement, c) == SQLITE_NULL)
                row << QVariant();
            else
                row << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, c)));
        }
        result << row;
    }
    // Must precede the closing of raw, since sqlite3_close() refuses while a statement is open.
    sqlite3_finalize(statement);
    return result;
}

// Lists loans, then deletions, then additions, each by id, so the lines do not show the order of
// events across the three tables.
QStringList TestDesk::history(const QString& path) const
{
    const QString number = store::quoted(store::tableForFile(path)->columns[0]);
    QStringList lines;
    // The first matching CASE wins: a loan with a deleted_id reads "deleted" even if never
    // returned. Without coalesce, a NULL flag would turn the whole "returned" text into NULL.
    for (const QVariantList& row :
         select(path, QStringLiteral("SELECT number, member_number, member_name, contact, lent_on, due_on, renewals, "
                                     "due_before, CASE WHEN deleted_id IS NOT NULL THEN 'deleted' WHEN returned_at IS "
                                     "NULL THEN 'running' ELSE 'returned ' || coalesce(flag_at_return, '∅') END FROM "
                                     "borvik_loans ORDER BY id"))) {
        QStringList cells;
        for (const QVariant& value : row)
            cells << (value.isValid() ? value.toString() : QStringLiteral("∅"));
        lines << cells.join(QLatin1Char('|'));
    }
    for (const QVariantList& row :
         select(path, QStringLiteral("SELECT 'deleted ' || %1 FROM borvik_deleted ORDER BY id").arg(number)))
        lines << row.value(0).toString();
    for (const QVariantList& row :
         select(path, QStringLiteral("SELECT 'added ' || number FROM borvik_added ORDER BY id")))
        lines << row.value(0).toString();
    return lines;
}

void TestDesk::insertCd(const QVariantList& row)
{
    insert(cdPath(), store::cdTable().name, row);
}

void TestDesk::insertBook(const QVariantList& row)
{
    insert(bookPath(), store::bookTable().name, row);
}

void TestDesk::insertCd(const QString& number, const QString& name)
{
    insertCd({number, name, {}, {}, {}, {}, {}, {}});
}

void TestDesk::insertBook(const QString& number, const QString& name)
{
    insertBook({number, name, {}, {}, {}, {}, {}, {}});
}

QList<QVariantList> TestDesk::cdRows() const
{
    return rows(cdPath(), store::cdTable().name);
}

QList<QVariantList> TestDesk::bookRows() const
{
    return rows(bookPath(), store::bookTable().name);
}

std::unique_ptr<mainfrm> TestDesk::startMain()
{
    auto window = std::make_unique<mainfrm>();
    window->load();
    window->show();
    return window;
}

// Goes by code points, so a character stored as a surrogate pair arrives as one key press.
void typeText(QWidget* widget, const QString& text)
{
    const QList<uint> codePoints = text.toUcs4();
    for (uint cp : codePoints) {
        const QString one = QString::fromUcs4(reinterpret_cast<const char32_t*>(&cp), 1);
        int key = Qt::Key_unknown;
        // Qt's codes for these keys equal the upper-case ASCII value: "a" gives 0x41, Qt::Key_A.
        // Other characters, such as Chinese ones, travel only as the event's text.
        if (cp < 0x80 && QChar(cp).isLetterOrNumber())
            key = QChar(cp).toUpper().unicode();
        else if (cp == ' ')
            key = Qt::Key_Space;
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, one);
        QApplication::sendEvent(widget, &press);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, one);
        QApplication::sendEvent(widget, &release);
    }
}

void pressKey(QWidget* widget, int key, Qt::KeyboardModifiers modifiers)
{
    QTest::keyClick(widget, Qt::Key(key), modifiers);
}

void pressEnter(QWidget* widget)
{
    QTest::keyClick(widget, Qt::Key_Return);
}

QProcessEnvironment faultEnvironment(const QMap<QString, QString>& variables)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(BORVIK_FILE_FAULTS));
    // Inserted after LD_PRELOAD, so the caller's variables win over it and over the inherited
    // environment.
    for (auto it = variables.constBegin(); it != variables.constEnd(); ++it)
        environment.insert(it.key(), it.value());
    // Built with the sanitizers, the program finds the preloaded library ahead of their runtime.
    const QString sanitizer = environment.value(QStringLiteral("ASAN_OPTIONS"));
    environment.insert(QStringLiteral("ASAN_OPTIONS"), sanitizer +
                                                           (sanitizer.isEmpty() ? QString() : QStringLiteral(":")) +
                                                           QStringLiteral("verify_asan_link_order=0"));
    return environment;
}

// Posts the slot to a receiver of its own and delivers only that receiver's events: the slot has
// run on return, while events posted to other objects stay queued.
void deliverQueued(const std::function<void()>& slot)
{
    QObject receiver;
    QMetaObject::invokeMethod(&receiver, slot, Qt::QueuedConnection);
    QCoreApplication::sendPostedEvents(&receiver);
}

// Returns an excerpt, from up to 20 characters before the first follower found that lacks a mark
// or line break ahead of it, or an empty string if none does. A follower opening the message is
// fine.
QString gluedSentence(const QString& message)
{
    // The sentences the programs put after another one.
    static const QStringList followers = {
        QStringLiteral("没有做备份"),       QStringLiteral("没有替换任何文件"), QStringLiteral("当前的文件已保存在"),
        QStringLiteral("没有写入任何文件"), QStringLiteral("导入没有完成"),     QStringLiteral("导入还没有结束"),
        QStringLiteral("断电时"),           QStringLiteral("没做完的"),         QStringLiteral("它保持原样"),
    };
    static const QString ends = QStringLiteral("。！？：，、；\n");
    for (const QString& follower : followers) {
        for (qsizetype at = message.indexOf(follower); at >= 0; at = message.indexOf(follower, at + 1)) {
            if (at > 0 && !ends.contains(message[at - 1]))
                return message.mid(std::max<qsizetype>(0, at - 20));
        }
    }
    return QString();
}

// Call before start() and own(), which use what it stores. Any user but root serves as is, with an
// empty prefix; why is written only on failure.
bool OrdinaryUser::find(QString* why)
{
    m_uid = ::geteuid();
    m_gid = ::getegid();
    m_prefix.clear();
    if (m_uid != 0)
        return true;
    const QString setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
    const passwd* nobody = ::getpwnam("nobody");
    if (setpriv.isEmpty() || !nobody) {
        *why = QStringLiteral("running as root, and setpriv or the user nobody is missing: root ignores file modes");
        return false;
    }
    m_uid = nobody->pw_uid;
    m_gid = nobody->pw_gid;
    // Root's supplementary groups could still grant access, so they are dropped; "--" keeps
    // setpriv from reading the program's arguments as its own.
    m_prefix = {setpriv, QStringLiteral("--reuid=%1").arg(m_uid), QStringLiteral("--regid=%1").arg(m_gid),
                QStringLiteral("--clear-groups"), QStringLiteral("--")};
    return true;
}

void OrdinaryUser::start(QProcess& process, const QString& program, const QStringList& arguments) const
{
    if (m_prefix.isEmpty())
        process.start(program, arguments);
    else
        process.start(m_prefix.first(), m_prefix.mid(1) + QStringList{program} + arguments);
}

// Does nothing unless run as root, where files the test made would otherwise belong to root and
// not to the user start() switches to.
void OrdinaryUser::own(const QString& path) const
{
    if (::geteuid() == 0 && ::chown(QFile::encodeName(path).constData(), m_uid, m_gid) != 0)
        qFatal("cannot hand %s to uid %u", qPrintable(path), m_uid);
}
