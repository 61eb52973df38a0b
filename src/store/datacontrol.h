#pragma once

#include "connection.h"
#include "query.h"
#include "rowsequence.h"

#include <QObject>
#include <QString>
#include <QVariant>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace store {

// A named data control: a database file, a record source, and the open result of its last
// refresh with a current record. The result holds the rowids of its records in query order,
// not the rows; the current record and the rows a grid shows are read on demand.
//
// A result in the table's own order (a query without an order of its own) is read no further
// than it is used: a refresh of a table of a million records reads its highest rowid and
// nothing else, and the records become known as moves and bound views reach them. Its records
// are the rows up to the highest rowid at the refresh that meet the condition when reached.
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
    bool hasRecordSource() const { return m_source.has_value(); }
    const TableDescriptor* table() const { return m_source ? &m_source->table() : nullptr; }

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
    // whether that is all of them, and reading (every column of) up to count records.
    int knownCount() const { return m_rows.size(); }
    bool isComplete() const { return m_rows.complete(); }
    int loadRows(int count);
    // A view that keeps every record: reads the next records of a result in the table's order,
    // every column, up to the end of their block, so that displayText serves them without a
    // further read. Does nothing once every record is known. Failures throw store::Error.
    void loadNextWholeRows();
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
    struct Cell {
        int offset = 0;
        int length = -1; // -1: Null
    };
    struct Block {
        int first = -1;
        int count = 0;
        qint64 stamp = -1;
        std::string arena;
        std::vector<Cell> cells; // count × columns
        std::vector<bool> missing;
        std::vector<bool> loaded; // per column
        bool anyLoaded = false;
        bool ranged = false;
        bool byField = false; // read by field(), not by a bound view
    };
    enum class Columns { One, All };

    const TableDescriptor& requireTable() const;
    void requireCurrent(const char* action) const;
    int columnPosition(const QString& column) const;
    // The stored cell of the record at index (Null cell when the record has gone).
    std::optional<std::string_view> storedValue(int index, int position, Columns columns = Columns::One) const;
    // Makes the records up to index known; false when the result ends before it.
    bool learn(int index) const;
    bool learnForView(int row) const;
    // The block of index and the statement texts of the table; reads whole rows of records not
    // known yet at once when every column is wanted.
    void startBlock(int index, Columns columns) const;
    void prepareTableStatements() const;
    const QString& readStatement(bool ranged, int statementIndex) const;
    void readNewRows(int first, int count, quint64 columnSet) const;
    quint64 everyColumn() const;
    void rememberPassColumns(int nextFirst) const;
    // The rows a statement finds (rowid at firstResult, then every column) as the block at
    // first; a first read of a refresh has the bound before them.
    void keepNewRows(sqlite3_stmt* statement, int first, int count, int firstResult, bool joins,
                     quint64 columnSet) const;
    QString everyColumnList() const;
    static void keepCell(Block& block, int columns, sqlite3_stmt* statement, int slot, int resultColumn,
                         int cellColumn);
    void loadColumn(int position) const;
    bool recordGone(int index) const;
    QVariant typedValue(int index, int position) const;
    QString recordLabel(int index) const;
    QVariant storableValue(int position, const QVariant& value) const;
    // Binds the values staged for a save as parameters 1 to count (see update).
    void bindStaged(sqlite3_stmt* statement, int count) const;
    void patchBlockAfterUpdate(qint64 stampBefore);
    // Refuses to change a record of a result read from a file that has since been replaced.
    void requireSameFile() const;

    QString m_name;
    QString m_databaseName;
    std::optional<Query> m_source;
    std::shared_ptr<Connection> m_connection;
    mutable RowSequence m_rows;
    int m_position = -1;
    bool m_open = false;
    bool m_currentDeleted = false;
    qint64 m_generation = 0; // of the connection when the result was read

    Mode m_mode = Mode::None;
    std::vector<std::optional<QVariant>> m_staged;

    mutable Block m_block;
    // Statement texts kept between calls: the column reads of the table last read (by column
    // position), and the update of the columns last saved.
    mutable const TableDescriptor* m_readTable = nullptr;
    mutable QStringList m_rangeSql;
    mutable QStringList m_rowSql;
    // Reading further a result in the table's order: its rowids, and whole rows for a grid.
    mutable QString m_readSql;
    mutable QHash<quint64, QString> m_readSqlByColumns;
    // The column a name was last found at, for passes that ask by name.
    mutable QString m_lastColumn;
    mutable int m_lastColumnPosition = -1;
    mutable const TableDescriptor* m_lastColumnTable = nullptr;
    std::vector<QByteArray> m_stagedUtf8;
    std::vector<bool> m_stagedNull;
    // The columns a pass over the records read of the last block (none outside a pass).
    mutable quint64 m_passColumns = 0;
    QString m_firstReadSql;
    int m_firstRead = 2;
    const TableDescriptor* m_updateTable = nullptr;
    quint64 m_updateColumns = 0;
    QString m_updateSql;
    // The update statement of m_updateSql on m_connection, as prepared at that generation.
    sqlite3_stmt* m_updateStatement = nullptr;
    qint64 m_updateGeneration = -1;
};

// One transaction around many saves: commits on commit(), rolls back when left otherwise.
class Transaction {
public:
    explicit Transaction(DataControl& control);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    void commit();

private:
    void restoreCache() noexcept;

    Connection* m_connection;
    bool m_done = false;
    int m_cacheSize = 0; // the connection's page cache size before, restored at the end
};

} // namespace store
