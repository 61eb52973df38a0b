// SPDX-License-Identifier: GPL-3.0-or-later

#include "accesstable.h"

#include "jetdate.h"
#include "store/reasons.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

// glib first: mdbtools.h includes it inside its extern "C" block, where C++ templates of glib's
// own headers cannot stand.
#include <glib.h>
#include <iconv.h>
#include <mdbtools.h>

namespace legacy {

using store::quotedPath;

namespace {

QString recordLabel(const QString& path, const QString& table, int ordinal, const Place& place)
{
    return QStringLiteral("文件%1的表“%2”第%3条记录（%4）")
        .arg(quotedPath(path), table)
        .arg(ordinal)
        .arg(placeText(place));
}

QString formatName(guint32 version)
{
    switch (version) {
    case MDB_VER_JET3:
        return QStringLiteral("Access 97");
    case MDB_VER_JET4:
        return QStringLiteral("Access 2000–2003");
    case MDB_VER_ACCDB_2007:
        return QStringLiteral("Access 2007");
    case MDB_VER_ACCDB_2010:
        return QStringLiteral("Access 2010");
    default:
        return QStringLiteral("Access 2013 或更新的版本");
    }
}

QString kindName(int type)
{
    switch (type) {
    case MDB_BOOL:
        return QStringLiteral("是/否");
    case MDB_BYTE:
    case MDB_INT:
    case MDB_LONGINT:
    case MDB_FLOAT:
    case MDB_DOUBLE:
    case MDB_NUMERIC:
        return QStringLiteral("数字");
    case MDB_MONEY:
        return QStringLiteral("货币");
    case MDB_DATETIME:
        return QStringLiteral("日期/时间");
    case MDB_TEXT:
        return QStringLiteral("文本");
    case MDB_MEMO:
        return QStringLiteral("备注");
    case MDB_OLE:
        return QStringLiteral("OLE 对象");
    default:
        return QStringLiteral("类型 %1").arg(type);
    }
}

// The library reports what it finds wrong in a file on stderr and reads on, leaving the damaged
// rows out. While it reads, stderr goes to memory instead: anything written there means the
// record just read, or one before it, is damaged.
class WarningCatcher {
public:
    WarningCatcher() : m_saved(stderr)
    {
        m_stream = open_memstream(&m_text, &m_size);
        if (m_stream)
            stderr = m_stream;
    }
    ~WarningCatcher()
    {
        stderr = m_saved;
        if (m_stream)
            std::fclose(m_stream);
        std::free(m_text);
    }
    WarningCatcher(const WarningCatcher&) = delete;
    WarningCatcher& operator=(const WarningCatcher&) = delete;

    // Whether the library has written anything since the last call.
    bool warned()
    {
        if (!m_stream)
            return false;
        std::fflush(m_stream);
        const bool grew = m_size > m_seen;
        m_seen = m_size;
        return grew;
    }

private:
    FILE* m_saved;
    FILE* m_stream = nullptr;
    char* m_text = nullptr;
    size_t m_size = 0;
    size_t m_seen = 0;
};

// An environment variable set for the library's start, as it was again afterwards.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const QByteArray& value)
        : m_name(name), m_had(qEnvironmentVariableIsSet(name)), m_previous(qgetenv(name))
    {
        qputenv(name, value);
    }
    ~ScopedVariable()
    {
        if (m_had)
            qputenv(m_name, m_previous);
        else
            qunsetenv(m_name);
    }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    const char* m_name;
    bool m_had;
    QByteArray m_previous;
};

struct HandleCloser {
    void operator()(MdbHandle* handle) const { mdb_close(handle); }
};
struct TableFreer {
    void operator()(MdbTableDef* table) const { mdb_free_tabledef(table); }
};

// A Borvik column and the old table's column it is read from.
struct ColumnRead {
    MdbColumn* column = nullptr;
    int position = 0; // in the old table, from 0
    bool date = false;
    std::vector<char> bound;
    int boundLength = 0;
};

// Access 97 keeps texts in a code page; the library turns a character it cannot read into "?".
// A "?" that the stored bytes do not hold is such a character (no double-byte code page has
// 0x3F as a second byte).
bool readWhole(const char* stored, int storedLength, std::string_view text)
{
    int questionMarks = 0;
    for (int i = 0; i < storedLength; ++i)
        questionMarks += stored[i] == '?';
    int shown = 0;
    for (char c : text)
        shown += c == '?';
    return shown == questionMarks;
}

class RecordSetSink : public RecordSink {
public:
    explicit RecordSetSink(OldTable& table) : m_table(table) {}
    void facts(const TableFacts& facts) override { m_table.facts = facts; }
    void record(const std::optional<std::string_view>* values, const Place& place) override
    {
        for (int i = 0; i < m_table.records.columnCount(); ++i)
            m_table.records.addValue(values[i]);
        m_table.records.endRecord(place);
    }

private:
    OldTable& m_table;
};

// Jet 3 texts in the code page asked for (it takes the place of the one the file names), every
// text given out as UTF-8.
void useCharset(MdbHandle* mdb, const QString& charset)
{
    const ScopedVariable jet3("MDB_JET3_CHARSET", charset.toLatin1());
    const ScopedVariable target("MDBICONV", QByteArrayLiteral("UTF-8"));
    mdb_iconv_close(mdb);
    mdb_iconv_init(mdb);
}

} // namespace

std::optional<std::string> readCodePageText(const QString& accessFile, const QByteArray& stored, const QString& charset)
{
    std::unique_ptr<MdbHandle, HandleCloser> mdb(mdb_open(QFile::encodeName(accessFile).constData(), MDB_NOFLAGS));
    if (!mdb)
        throw ImportError(QStringLiteral("文件%1不是 Access 数据库，或者已经损坏。").arg(quotedPath(accessFile)));
    const guint32 version = mdb->f->jet_version;
    mdb->f->jet_version = MDB_VER_JET3;
    useCharset(mdb.get(), charset);
    QByteArray buffer = stored;
    char* converted = mdb_col_to_string(mdb.get(), buffer.data(), 0, MDB_TEXT, int(buffer.size()));
    std::optional<std::string> text;
    if (converted && readWhole(stored.constData(), int(stored.size()), converted))
        text = std::string(converted);
    g_free(converted);
    mdb->f->jet_version = version;
    useCharset(mdb.get(), charset);
    return text;
}

bool keepsTextsInCodePage(const QString& format)
{
    return format == formatName(MDB_VER_JET3);
}

bool knownCharset(const QString& charset)
{
    if (charset.isEmpty())
        return false;
    const iconv_t probe = iconv_open("UTF-8", charset.toLatin1().constData());
    // iconv_open() says "no such charset" with (iconv_t)-1, a pointer made of an integer.
    if (probe == reinterpret_cast<iconv_t>(-1)) // NOLINT(performance-no-int-to-ptr)
        return false;
    iconv_close(probe);
    return true;
}

QString damagedText(const QString& path, const QString& table, int ordinal, const Place& place)
{
    return QStringLiteral("%1已损坏：它或它前面的记录读不出来。").arg(recordLabel(path, table, ordinal, place));
}

QString damagedAfterText(const QString& path, const QString& table, int lastRead, const Place& lastPlace)
{
    if (lastRead == 0)
        return QStringLiteral("文件%1已损坏：表“%2”的第1条记录读不出来。").arg(quotedPath(path), table);
    return QStringLiteral("文件%1已损坏：表“%2”第%3条记录（%4）后面的记录读不出来。")
        .arg(quotedPath(path), table)
        .arg(lastRead)
        .arg(placeText(lastPlace));
}

void readAccessTable(const QString& path, const store::TableDescriptor& table, const QString& charset, RecordSink& sink)
{
    const QString file = quotedPath(path);
    if (!QFileInfo::exists(path))
        throw ImportError(QStringLiteral("找不到旧文件%1。").arg(file));
    if (!QFileInfo(path).isFile())
        throw ImportError(QStringLiteral("%1不是文件。").arg(file));
    {
        QFile probe(path);
        if (!probe.open(QIODevice::ReadOnly))
            throw ImportError(QStringLiteral("不能读取文件%1：%2").arg(file, store::fileErrorText(probe)));
    }
    // Debugging options of the library would write to stderr, which here means damage.
    qunsetenv("MDBOPTS");

    WarningCatcher warnings;
    const auto damaged = [&](const QString& what) {
        return ImportError(QStringLiteral("文件%1已损坏：%2").arg(file, what));
    };

    std::unique_ptr<MdbHandle, HandleCloser> mdb(mdb_open(QFile::encodeName(path).constData(), MDB_NOFLAGS));
    if (!mdb)
        throw ImportError(QStringLiteral("文件%1不是 Access 数据库，或者已经损坏。").arg(file));
    useCharset(mdb.get(), charset);
    const bool jet3 = mdb->f->jet_version == MDB_VER_JET3;

    if (!mdb_read_catalog(mdb.get(), MDB_TABLE))
        throw damaged(QStringLiteral("读不出其中的表的目录。"));
    const QByteArray wantedName = table.name.toUtf8();
    MdbCatalogEntry* entry = nullptr;
    for (guint i = 0; i < mdb->catalog->len; ++i) {
        auto* candidate = static_cast<MdbCatalogEntry*>(g_ptr_array_index(mdb->catalog, i));
        if (candidate->object_type == MDB_TABLE && wantedName == candidate->object_name) {
            entry = candidate;
            break;
        }
    }
    if (!entry)
        throw ImportError(QStringLiteral("文件%1中没有表“%2”。").arg(file, table.name));
    std::unique_ptr<MdbTableDef, TableFreer> old(mdb_read_table(entry));
    if (!old || !mdb_read_columns(old.get()) || warnings.warned())
        throw damaged(QStringLiteral("表“%1”的定义读不出来。").arg(table.name));

    // Borvik's columns, found by name.
    std::vector<ColumnRead> reads(size_t(table.columnCount()));
    std::vector<bool> used(old->columns->len, false);
    for (int i = 0; i < table.columnCount(); ++i) {
        ColumnRead& read = reads[size_t(i)];
        read.date = table.isDate(i);
        const QByteArray name = table.columns[i].toUtf8();
        for (guint c = 0; c < old->columns->len; ++c) {
            auto* column = static_cast<MdbColumn*>(g_ptr_array_index(old->columns, c));
            if (name == column->name) {
                read.column = column;
                read.position = int(c);
                used[c] = true;
                break;
            }
        }
        if (!read.column)
            throw ImportError(QStringLiteral("文件%1的表“%2”缺少列“%3”。").arg(file, table.name, table.columns[i]));
        const int wanted = read.date ? MDB_DATETIME : MDB_TEXT;
        if (read.column->col_type != wanted)
            throw ImportError(
                QStringLiteral("文件%1的表“%2”的列“%3”应是%4列，却是%5列。")
                    .arg(file, table.name, table.columns[i], kindName(wanted), kindName(read.column->col_type)));
    }
    TableFacts facts;
    facts.format = formatName(mdb->f->jet_version);
    facts.declaredRows = old->num_rows;
    for (guint c = 0; c < old->columns->len; ++c) {
        if (!used[c])
            facts.otherColumns << QString::fromUtf8(static_cast<MdbColumn*>(g_ptr_array_index(old->columns, c))->name);
    }
    sink.facts(facts);

    // The library's own reading of each value, beside which the row's null mask is read.
    for (ColumnRead& read : reads) {
        read.bound.assign(MDB_BIND_SIZE, '\0');
        if (!mdb_bind_column(old.get(), read.position + 1, read.bound.data(), &read.boundLength))
            throw damaged(
                QStringLiteral("表“%1”的列“%2”读不出来。").arg(table.name, QString::fromUtf8(read.column->name)));
    }

    std::vector<std::optional<std::string_view>> values(reads.size());
    std::vector<std::string> texts(reads.size());
    std::array<MdbField, MDB_MAX_COLS> fields{};
    int ordinal = 0;
    Place place;
    mdb_rewind_table(old.get());
    while (mdb_fetch_row(old.get())) {
        ++ordinal;
        place = {old->cur_phys_pg, old->cur_row};
        if (warnings.warned())
            throw ImportError(damagedText(path, table.name, ordinal, place));
        // The row's fields, null mask included, as the library found them.
        int start = 0;
        size_t length = 0;
        int count = 0;
        if (mdb_find_row(mdb.get(), int(old->cur_row) - 1, &start, &length) == 0)
            count = mdb_crack_row(old.get(), start, length, fields.data());
        if (count != int(old->num_cols) || warnings.warned())
            throw ImportError(damagedText(path, table.name, ordinal, place));

        for (size_t i = 0; i < reads.size(); ++i) {
            ColumnRead& read = reads[i];
            const MdbField& field = fields[size_t(read.position)];
            const QString& columnName = table.columns[int(i)];
            const auto unreadable = [&](const QString& why) {
                return ImportError(
                    QStringLiteral("%1的列“%2”%3").arg(recordLabel(path, table.name, ordinal, place), columnName, why));
            };
            const std::string_view bound(read.bound.data(), size_t(std::max(read.boundLength, 0)));
            if (field.is_null) {
                if (!bound.empty())
                    throw unreadable(QStringLiteral("读不准确：行中标为空值，读出的却有内容。"));
                values[i].reset();
                continue;
            }
            if (read.date) {
                if (field.siz != 8 || bound.empty())
                    throw unreadable(QStringLiteral("不是日期。"));
                const std::optional<std::string> date = jetDateText(mdb_get_double(field.value, 0));
                if (!date)
                    throw unreadable(QStringLiteral("的日期不在100年到9999年之间，不能转换。"));
                texts[i] = *date;
            } else {
                // The text as the row holds it, read again from the field the mask belongs to:
                // the same as the library's own reading, or the row is not the one it read.
                texts[i].clear();
                if (field.siz > 0) {
                    char* converted = mdb_col_to_string(mdb.get(), mdb->pg_buf, field.start, MDB_TEXT, field.siz);
                    if (converted)
                        texts[i] = converted;
                    g_free(converted);
                }
                if (texts[i] != bound)
                    throw unreadable(QStringLiteral("读不准确：同一个值两次读出的不一样。"));
                if (jet3 && !readWhole(static_cast<const char*>(field.value), field.siz, texts[i]))
                    throw unreadable(QStringLiteral("中有按代码页 %1 读不出的字。可以用 --charset 指定旧文件的代码页。")
                                         .arg(charset));
            }
            values[i] = std::string_view(texts[i]);
        }
        if (warnings.warned())
            throw ImportError(damagedText(path, table.name, ordinal, place));
        sink.record(values.data(), place);
    }
    // Pages the library left out, found only at the end, or a record count the pages fall
    // short of: where the records went missing is not known.
    if (quint32(ordinal) < old->num_rows)
        throw damaged(QStringLiteral("表“%1”中应有%2条记录，只读出了%3条，有的数据页读不出来。")
                          .arg(table.name)
                          .arg(old->num_rows)
                          .arg(ordinal));
    if (warnings.warned())
        throw ImportError(damagedAfterText(path, table.name, ordinal, place));
}

OldTable readAccessTable(const QString& path, const store::TableDescriptor& table, const QString& charset)
{
    OldTable result{{}, RecordSet(table.columnCount())};
    RecordSetSink sink(result);
    readAccessTable(path, table, charset, sink);
    return result;
}

} // namespace legacy
