// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// What the book dialog tests share: a dialog on a bench of its own (a plain main window, the
// hand-off and a book list), controls found by their names, and a lock held from outside.

#include "platform/handoff.h"
#include "store/datacontrol.h"
#include "store/paths.h"
#include "store/tables.h"
#include "support/testdesk.h"

#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QWidget>
#include <sqlite3.h>

// A control of a window by its objectName; a missing one ends the test run.
template <typename T> T* control(QWidget* window, const char* name)
{
    T* found = window->findChild<T*>(QString::fromLatin1(name));
    if (!found)
        qFatal("no control %s of the type asked for in %s", name, qPrintable(window->objectName()));
    return found;
}

inline QLineEdit* textBox(QWidget* window, const char* name)
{
    return control<QLineEdit>(window, name);
}

inline QPushButton* button(QWidget* window, const char* name)
{
    return control<QPushButton>(window, name);
}

inline QRadioButton* option(QWidget* window, const char* name)
{
    return control<QRadioButton>(window, name);
}

// A dialog as the main window makes it: its data control pointed at the book database and the
// book list to refresh. Build it after the TestDesk.
template <typename Dialog> class Bench {
public:
    Bench() : handOff(&main)
    {
        list.setDatabaseName(store::bookDatabasePath());
        list.setRecordSource(store::Query::wholeTable(store::bookTable()));
        dialog = new Dialog(&handOff, &list);
        dialog->data1().setDatabaseName(store::bookDatabasePath());
    }
    ~Bench() { delete dialog; }
    Bench(const Bench&) = delete;
    Bench& operator=(const Bench&) = delete;

    // Shown through the hand-off, as its button does.
    bool open()
    {
        main.show();
        handOff.open(dialog);
        return QTest::qWaitForWindowActive(dialog);
    }

    QLineEdit* text(const char* name) const { return textBox(dialog, name); }
    QPushButton* button(const char* name) const { return ::button(dialog, name); }
    QRadioButton* option(const char* name) const { return ::option(dialog, name); }

    QWidget main;
    platform::HandOff handOff;
    store::DataControl list{QStringLiteral("Data4")};
    QPointer<Dialog> dialog;
};

// A second connection that holds the whole file locked (BEGIN EXCLUSIVE) while it lives.
class HeldLock {
public:
    explicit HeldLock(const QString& path)
    {
        if (sqlite3_open_v2(path.toUtf8().constData(), &m_db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK ||
            sqlite3_exec(m_db, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr) != SQLITE_OK)
            qFatal("cannot lock %s", qPrintable(path));
    }
    ~HeldLock()
    {
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(m_db);
    }
    HeldLock(const HeldLock&) = delete;
    HeldLock& operator=(const HeldLock&) = delete;

private:
    sqlite3* m_db = nullptr;
};

// A stored book row: number, name, then the six loan columns in table order.
inline QVariantList bookRow(const QString& number, const QString& name, const QVariant& member = {},
                            const QVariant& memberName = {}, const QVariant& lentOn = {}, const QVariant& dueOn = {},
                            const QVariant& overdue = {}, const QVariant& contact = {})
{
    return {number, name, member, memberName, lentOn, dueOn, overdue, contact};
}
