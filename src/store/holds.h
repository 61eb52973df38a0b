// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "connection.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <memory>
#include <vector>

namespace store {

class Attachment;

// The holds both files keep (holdtables.h), read together for the report, and the report's
// writes of them. Every write is one transaction of the item's file, begun as the desk's saves
// begin theirs (the lock waited for), which checks first that what the operator was shown still
// holds, and names the file and the hold when it refuses or fails; nothing is written then.

// What a hold's item is doing, as the report shows it.
enum class HoldState {
    OnLoan,   // 借出中: the item is lent (to someone else)
    Ready,    // 在库，可以通知: back, and this member is first in its queue
    Waiting,  // back, and others are before this member
    Notified, // 已通知: the member has been told
    Lent,     // 已借给预约人: lent to this member; the hold has ended
    NoItem,   // no record of the number is left in the table
};

struct HoldKey {
    qint64 id = 0;
    bool book = false;
    bool operator==(const HoldKey&) const = default;
};

struct Hold {
    HoldKey key;
    QString number; // as the hold holds it
    QString title;  // the item's title now; a null QString when no record has the number
    QString memberNumber;
    QString memberName;
    QString contact;
    QDate placedOn;
    int place = 0;       // 1 for the first of the item's waiting holds; 0 once ended
    int queueLength = 0; // how many wait for the item
    QDate notifiedOn;    // invalid until the member is told
    bool ended = false;  // the item has been lent to the member
    QDateTime lentAt;    // when
    QVariant dueOn;      // the item's due date while it is lent: a QDateTime, or the stored text
    HoldState state = HoldState::Waiting;
    bool waiting() const { return !ended; }
    // Whether the member may come for it: back, first in the queue (told or not).
    bool ready() const { return state == HoldState::Ready || state == HoldState::Notified; }

    // The hold's row as it was read and the opening of the file it was read from
    // (Connection::generation): what the writes compare with the file.
    QVariantList stored;
    qint64 generation = 0;
};

// An item as a number names it, for a new hold: the first record of the number in the table's
// order, as the desk's lookups find it.
struct HoldItem {
    bool found = false;
    QString number; // as stored
    QString title;
    bool lent = false;
    QString memberNumber;
    QString memberName;
    QVariant dueOn;
    int waiting = 0; // holds waiting for it
};

struct NewHold {
    bool book = false;
    QString number; // as typed: trimmed, and looked up as the desk looks numbers up
    QString memberNumber;
    QString memberName;
    QString contact;
};

class HoldStore {
public:
    enum class Access { ReadOnly, ReadWrite };
    // Opens both files (read-write: files made before get their holds table now, as at the
    // desk's start; read-only: such a file has no holds). Fails with the store's Error naming the
    // file that is missing or is no Borvik database.
    HoldStore(const QString& cdPath, const QString& bookPath, Access access);
    ~HoldStore();
    HoldStore(const HoldStore&) = delete;
    HoldStore& operator=(const HoldStore&) = delete;

    const QString& pathOf(bool book) const;

    // Checks both files again before a new read: one removed is an Error, one replaced (a
    // restored backup) is opened anew.
    void requireFiles();

    // Every hold: CDs, then books; by number (letter case of A to Z aside), each item's waiting
    // holds in queue order, then its ended holds, the most recent last.
    std::vector<Hold> holds();
    // The holds of one member number, in the same order.
    std::vector<Hold> holdsOf(const QString& memberNumber);
    HoldItem item(bool book, const QString& number);

    // Puts the member at the end of the item's queue, placed today. Refused when no record has
    // the number, when the member waits for it already, and when the member has it now.
    Hold add(const NewHold& hold, const QDate& today);
    // Takes a hold away (waiting or ended); the holds behind it move up.
    void remove(const Hold& hold);
    // Swaps two neighbours of one item's queue.
    void swapPlaces(const Hold& hold, const Hold& neighbour);
    // Marks the waiting holds as told today, in one transaction of both files.
    void markNotified(const std::vector<Hold>& holds, const QDate& today);

private:
    Connection& connectionOf(bool book) const { return book ? *m_book : *m_cd; }
    bool hasTable(bool book) const;
    std::vector<Hold> read(bool book, const QString& memberNumber);

    QString m_cdPath;
    QString m_bookPath;
    std::shared_ptr<Connection> m_cd;
    std::shared_ptr<Connection> m_book;
    std::shared_ptr<Attachment> m_books; // the book file on the CD file's connection
};

// A hold as the messages name it: 会员“M1”（张三）对光盘“CD001”的预约.
QString holdLabel(const Hold& hold);

} // namespace store
