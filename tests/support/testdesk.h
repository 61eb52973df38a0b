// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "platform/messageboxes.h"

#include <QDateTime>
#include <QList>
#include <QLocale>
#include <QMap>
#include <QObject>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariantList>
#include <functional>
#include <memory>

class mainfrm;
class QProcess;
class QWidget;

// Registers a Qt Test class with the folder's test executable (one main runs them all).
using TestFactory = std::function<QObject*()>;
int registerTestClass(const char* name, TestFactory factory);
#define BORVIK_TEST(Class) static const int Class##Registered = registerTestClass(#Class, [] { return new Class; });

// One message box as the program asked for it.
struct ShownBox {
    QString text;
    platform::Buttons buttons;
    platform::Icon icon;
    QString title; // as shown: an empty title becomes the application title
};

// Records every box and answers with the queued answers. A box that finds no queued answer
// gets its first button when that is OK, else its last (No, Cancel), and is counted as unexpected.
class ScriptedMessageBoxes : public platform::MessageBoxes {
public:
    platform::Answer show(const QString& text, platform::Buttons buttons, platform::Icon icon,
                          const QString& title) override;

    void queue(platform::Answer answer) { m_answers << answer; }
    void clear();

    QList<ShownBox> shown;
    int unanswered = 0;
    // Called while the box is up, before it returns (to look at the windows behind it).
    std::function<void(const ShownBox&)> onShow;

    QStringList texts() const;

private:
    QList<platform::Answer> m_answers;
};

// A temporary application directory with both database files (made from the table
// descriptors), a fixed clock, scripted message boxes and a beep counter. Rows are written and
// read back through connections of the test's own, never the program's.
class TestDesk {
public:
    explicit TestDesk(const QDateTime& now = QDateTime(QDate(2026, 12, 22), QTime(9, 30)));
    ~TestDesk();
    TestDesk(const TestDesk&) = delete;
    TestDesk& operator=(const TestDesk&) = delete;

    QString directory() const { return m_dir.path(); }
    QString cdPath() const;
    QString bookPath() const;

    void setNow(const QDateTime& now) { m_now = now; }
    QDateTime now() const { return m_now; }
    QDateTime today() const { return QDateTime(m_now.date(), QTime(0, 0)); }

    ScriptedMessageBoxes& boxes() { return m_boxes; }
    int beeps() const { return m_beeps; }
    void resetBeeps() { m_beeps = 0; }

    // Eight values in table order: invalid QVariant for Null, QDateTime for a date, else text.
    void insertCd(const QVariantList& row);
    void insertBook(const QVariantList& row);
    // A CD or book of number and name only (not lent).
    void insertCd(const QString& number, const QString& name);
    void insertBook(const QString& number, const QString& name);
    // Stored values as read back by a fresh connection: invalid QVariant for Null, else text.
    QList<QVariantList> cdRows() const;
    QList<QVariantList> bookRows() const;
    void exec(const QString& path, const QString& sql) const;
    // The rows of any statement, each value as its text (invalid QVariant for Null).
    QList<QVariantList> select(const QString& path, const QString& sql) const;
    // The file's history, a line a loan in the order they began: number, member number, name,
    // contact, lending and due date, renewals, the due date before, and "running", "returned"
    // with the overdue flag it had, or "deleted"; Null as "∅". Then "deleted NUMBER" for every
    // record deleted and "added NUMBER" for every record added.
    QStringList history(const QString& path) const;

    // The real program's start: a main window, its load step, shown.
    std::unique_ptr<mainfrm> startMain();

    static QString storedDate(const QDateTime& value);

private:
    void insert(const QString& path, const QString& table, const QVariantList& row) const;
    QList<QVariantList> rows(const QString& path, const QString& table) const;

    QTemporaryDir m_dir;
    QDateTime m_now;
    ScriptedMessageBoxes m_boxes;
    int m_beeps = 0;
};

// The regional setting while it lives (a locale name such as "en_US"); the one before after.
class PinnedLocale {
public:
    explicit PinnedLocale(const QString& name) { QLocale::setDefault(QLocale(name)); }
    ~PinnedLocale() { QLocale::setDefault(m_before); }
    PinnedLocale(const PinnedLocale&) = delete;
    PinnedLocale& operator=(const PinnedLocale&) = delete;

private:
    QLocale m_before;
};

// Types text into a widget one character at a time, as the keyboard does (any script).
void typeText(QWidget* widget, const QString& text);
void pressKey(QWidget* widget, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
void pressEnter(QWidget* widget);

// Runs a slot from the event loop, through the application's notify(), as a queued signal runs
// one. (A slot run straight from a widget's event, a button's click, would unwind through Qt's
// widget code, which is built without exceptions and leaks what it held: that is why every slot
// catches its own failures, and the application is only the last boundary.)
void deliverQueued(const std::function<void()>& slot);

// The environment of a run of a real program with the fault library (support/filefaults.cpp)
// preloaded, set by the variables given.
QProcessEnvironment faultEnvironment(const QMap<QString, QString>& variables);

// Where a message runs one sentence into the next with no full stop between (a reason the system
// gave, glued to what the program says next): the text from there; empty when it does not.
QString gluedSentence(const QString& message);

// A user who is not root, for the runs of a real program where file modes must count (root
// ignores them): this user when it is not root, else nobody, reached through setpriv.
class OrdinaryUser {
public:
    // False, with the reason, when no such user can be had.
    bool find(QString* why);
    // Starts the program as that user, in the environment given.
    void start(QProcess& process, const QString& program, const QStringList& arguments) const;
    // Hands a file or folder to that user (only needed when running as root).
    void own(const QString& path) const;

private:
    QStringList m_prefix; // what runs the program as that user; empty: this user
    uint m_uid = 0;
    uint m_gid = 0;
};
