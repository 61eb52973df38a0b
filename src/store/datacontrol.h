// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "connection.h"
#include "query.h"
#include "result.h"
#include "tablestatements.h"
#include "transaction.h"

#include <QObject>
#include <QString>
#include <QVariant>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace store {

// A named data control: a database file, a record source, and the open result of its last
// refresh (Result) with a current record. The result holds the rowids of its records in query
// order, not the rows; the current record and the rows a grid shows are read on demand.
//
// A result in the table's own order (a query without an order of its own) is read no further
// than it is used: a refresh of a table of a million records reads its highest rowid and the
// first few records, and the others become known as moves and bound views reach them. Its
// records are the rows up to the highest rowid at the refresh that meet the condition when
// reached. A record of a result that has gone, or no longer meets the condition, reads as
// deleted: every field Null. So does a record of a sorted result (a search) whose rowid a record
// added since has taken (the engine gives it again when the record with the highest is deleted):
// told by its number, which must be the one the search found.
//
// Field values: Null is an invalid QVariant, a text column gives QString, a date column
// QDateTime. Failures throw store::Error.
class DataControl : public QObject {
    Q_OBJECT

public:
    explicit DataControl(const QString& name = QString(), QObject* parent = nullptr);
    ~DataControl() override;

    const QString& name() const { return m_name; }

    void setDatabaseName(const QString& path);
    const QString& databaseName() const { return m_databaseName; }

    void setRecordSource(const Query& source);
    bool hasRecordSource() const { return m_statements != nullptr; }
    const TableDescriptor* table() const { return m_statements ? &m_statements->table() : nullptr; }

    // Runs the record source again; the first record becomes current. Unsaved changes are dropped.
    void refresh();
    // Whether a refresh has opened a result.
    bool isOpen() const { return m_open; }

    // Exact; for a result in the table's order this reads it to its end.
    int recordCount() const;
    bool isEmpty() const;
    bool bof() const;
    bool eof() const;
    bool hasCurrentRecord() const;
    int currentIndex() const { return m_position; }

    void moveFirst();
    void moveLast();
    void moveNext();
    void movePrevious();

    QVariant field(int position) const;
    QVariant field(const QString& column) const;

    void edit();
    void addNew();
    void setField(int position, const QVariant& value);
    void setField(const QString& column, const QVariant& value);
    void update();
    void cancelUpdate();
    // Delete: removes the current record at once; afterwards there is no current record.
    void deleteCurrent();
    bool isEditing() const { return m_mode != Mode::None; }

    // Bound views: the stored value of any record of the result shown as text; never throws.
    QString displayText(int row, int position) const;
    // Bound views that show a result as far as it is scrolled: the records known so far,
    // whether that is all of them, and making up to count records known.
    int knownCount() const { return m_result.knownCount(); }
    bool isComplete() const { return m_result.isComplete(); }
    int loadRows(int count);
    // How many records of a result in the table's order a refresh reads at once (with all their
    // columns): a bound grid asks for the rows it has room for. Two by default, so that a lookup
    // of one record is read, and known to be the only one, by one statement.
    void setFirstRead(int rows);

    // The shared connection (after the first refresh), for transactions around many saves.
    Connection* connection() const { return m_connection.get(); }

signals:
    // After every refresh: bound grids read the result again.
    void refreshed();
    // After a move or a save changed what the current record shows.
    void currentChanged();

private:
    enum class Mode { None, Edit, AddNew };

    const TableDescriptor& requireTable() const;
    void requireCurrent() const;
    int columnPosition(const QString& column) const;
    // Refuses to change a record of a result read from a file that has since been replaced.
    void requireSameFile() const;

    bool readUpTo(int index) const { return m_open && m_result.readUpTo(index); }
    std::optional<std::string_view> storedValue(int index, int position) const
    {
        return m_result.cell(index, position);
    }
    QVariant typedValue(int index, int position) const;
    QString recordLabel(int index) const;

    QVariant storableValue(int position, const QVariant& value) const;
    void runSave(const QString& sql, std::optional<qint64> rowid);

    QString m_name;
    QString m_databaseName;
    // The statements of the record source set, which the next refresh runs.
    std::shared_ptr<TableStatements> m_statements;
    std::shared_ptr<Connection> m_connection;
    // The table last checked in the file, and the opening of the file it was checked in.
    const TableDescriptor* m_checkedTable = nullptr;
    quint64 m_checkedSerial = 0;
    mutable Result m_result;
    int m_firstRead = 2;
    int m_position = -1;
    bool m_open = false;
    bool m_currentDeleted = false;

    Mode m_mode = Mode::None;
    std::vector<std::optional<QVariant>> m_staged;
};

} // namespace store
