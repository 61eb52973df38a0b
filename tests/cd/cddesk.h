// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// The real program on a test desk, with the CD dialogs opened by their buttons on the first tab.

#include "main/boundgrid.h"
#include "main/mainfrm.h"
#include "support/testdesk.h"
#include "ui_mainfrm.h"

#include <QCoreApplication>
#include <QPushButton>
#include <QTest>
#include <memory>
#include <sqlite3.h>

class CdDesk {
public:
    explicit CdDesk(TestDesk& desk) : m_desk(desk), m_main(desk.startMain()) {}

    mainfrm& main() { return *m_main; }

    // Presses the main window's button and returns the dialog it opened.
    template <typename Dialog> Dialog* open(QPushButton* button)
    {
        QTest::mouseClick(button, Qt::LeftButton);
        return qobject_cast<Dialog*>(m_main->openDialog());
    }

    // What the CD list shows: row 0 is the header, column k the table column at position k - 1.
    QString listCell(int row, int position) const { return m_main->ui().MSFlexGrid1->textMatrix(row, position + 1); }
    int listRows() const { return m_main->ui().MSFlexGrid1->rows() - 1; }

private:
    TestDesk& m_desk;
    std::unique_ptr<mainfrm> m_main;
};

// Deletes the windows that closed themselves (WA_DeleteOnClose) and waits for nothing else.
inline void deleteClosedWindows()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// One box as text, to compare lists of them with readable failures.
inline QString boxText(const QString& text, platform::Buttons buttons, platform::Icon icon, const QString& title)
{
    static const char* const buttonNames[] = {"OK", "OK/Cancel", "Yes/No", "Retry/Cancel"};
    static const char* const iconNames[] = {"no icon", "information", "question", "warning"};
    return QStringLiteral("%1 [%2, %3, %4]")
        .arg(text, QLatin1String(buttonNames[int(buttons)]), QLatin1String(iconNames[int(icon)]), title);
}

inline QStringList shownBoxes(TestDesk& desk)
{
    QStringList list;
    for (const ShownBox& box : desk.boxes().shown)
        list << boxText(box.text, box.buttons, box.icon, box.title);
    return list;
}

// A store failure as the operator sees it: the error's description, warning icon, "提示".
inline bool isFailureBox(const ShownBox& box)
{
    return box.buttons == platform::Buttons::Ok && box.icon == platform::Icon::Warning &&
           box.title == QStringLiteral("提示") && !box.text.isEmpty();
}

// Every stored row as one line, Null shown as "∅".
inline QStringList storedRows(const QList<QVariantList>& rows)
{
    QStringList lines;
    for (const QVariantList& row : rows) {
        QStringList cells;
        for (const QVariant& cell : row)
            cells << (cell.isValid() ? cell.toString() : QStringLiteral("∅"));
        lines << cells.join(u'|');
    }
    return lines;
}

// A second connection holding the file locked against every other reader and writer.
class FileLock {
public:
    explicit FileLock(const QString& path)
    {
        sqlite3_open_v2(path.toUtf8().constData(), &m_db, SQLITE_OPEN_READWRITE, nullptr);
        m_locked = sqlite3_exec(m_db, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr) == SQLITE_OK;
    }
    ~FileLock() { release(); }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    bool locked() const { return m_locked; }
    void release()
    {
        if (!m_db)
            return;
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(m_db);
        m_db = nullptr;
        m_locked = false;
    }

private:
    sqlite3* m_db = nullptr;
    bool m_locked = false;
};
