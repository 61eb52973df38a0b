// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// What the fault tests share: the files as bytes, another program's lock, file systems mounted
// for a test, the controls of a window by name, and the saving presses of the six dialogs.

#include "main/mainfrm.h"
#include "platform/messageboxes.h"
#include "support/testdesk.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QString>
#include <memory>

struct sqlite3;

namespace faults {

QByteArray fileBytes(const QString& path);
bool writeBytes(const QString& path, const QByteArray& bytes);

// Both database files as bytes, to show that a failure wrote nothing.
struct Files {
    QByteArray cd;
    QByteArray book;
    static Files read(const TestDesk& desk);
    bool operator==(const Files&) const = default;
};

// Another program's connection to a file, holding it locked (BEGIN EXCLUSIVE) while it lives
// or until release(): no other connection may read or write it meanwhile.
class ExclusiveLock {
public:
    explicit ExclusiveLock(const QString& path);
    ~ExclusiveLock();
    ExclusiveLock(const ExclusiveLock&) = delete;
    ExclusiveLock& operator=(const ExclusiveLock&) = delete;
    void release();

private:
    sqlite3* m_db = nullptr;
};

// A file system mounted on a folder for one test and detached when the test is done. Mounting
// needs the right to mount (root outside a restricted container); without it, mount() says why.
class Mount {
public:
    ~Mount();
    Mount(const Mount&) = delete;
    Mount& operator=(const Mount&) = delete;

    // A tmpfs of the given size on the folder (made if need be).
    static std::unique_ptr<Mount> tmpfs(const QString& folder, qint64 bytes, QString* why);
    // The source folder again at folder, read-only.
    static std::unique_ptr<Mount> readOnlyView(const QString& source, const QString& folder, QString* why);

    const QString& folder() const { return m_folder; }

private:
    explicit Mount(QString folder) : m_folder(std::move(folder)) {}
    QString m_folder;
};

// Writes a file into the folder until its file system has no byte left; returns its path.
QString fillUp(const QString& folder);

// The controls of a window by objectName; a missing one fails the run at once.
QWidget* widget(QWidget* window, const char* name);
QLineEdit* box(QWidget* window, const char* name);
QPushButton* button(QWidget* window, const char* name);
QRadioButton* option(QWidget* window, const char* name);
// Sets a box's text as a paste does (one change), or types it key by key.
void paste(QLineEdit* box, const QString& text);

// Deletes the windows that closed themselves.
inline void deleteClosedWindows()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Every stored row as one line, Null shown as "∅", to compare tables with readable failures.
QStringList storedRows(const QList<QVariantList>& rows);

// The saving presses of the six dialogs, on the fixture below.
enum class Save { CdLend, CdReturn, CdAdd, CdDelete, BookLend, BookReturn, BookAdd, BookDelete };
const char* saveName(Save save);
bool inBookFile(Save save);

// The fixture the presses work on: C1/B1 not lent, C2/B2 lent (no due date, so that start-up
// has nothing to flag and a read-only file starts), and a third record of each that no press
// touches.
void insertFixture(TestDesk& desk);

// Opens the dialog of the save with its main-window button unless it is open already.
QWidget* open(mainfrm& main, Save save);
// Opens the dialog of the save with its main-window button unless it is open already, fills
// its boxes, answers its question with Yes or OK and presses its button. contact is what the
// lendings put into the contact box. Returns the dialog.
QWidget* press(mainfrm& main, TestDesk& desk, Save save, const QString& contact = QStringLiteral("139"));
// Whether the press's change is in the file (read back through a fresh connection).
bool saved(const TestDesk& desk, Save save);
// The box a failed press shows: the error's description as the dialog reports it.
bool isReportOf(Save save, const ShownBox& box);
// The boxes of the dialog the failure path leaves filled or empties, as it promises.
bool boxesAfterFailure(Save save, QWidget* dialog);

} // namespace faults
