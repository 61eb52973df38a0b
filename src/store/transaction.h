// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

struct sqlite3;

namespace store {

class Connection;
class DataControl;

// One transaction on a data control's connection around many saves: commits on commit(), rolls
// back when left any other way. While it runs, the pages it changes stay in memory rather than
// being written to the file midway. Failures throw store::Error.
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

// Reads made while it lives share one read transaction, unless the connection is in a
// transaction already. It changes nothing, so it ends by a commit that cannot fail for want of
// a lock, or a rollback when a read failed.
class ReadTransaction {
public:
    explicit ReadTransaction(Connection& connection);
    ~ReadTransaction();
    ReadTransaction(const ReadTransaction&) = delete;
    ReadTransaction& operator=(const ReadTransaction&) = delete;

private:
    sqlite3* m_db;
    int m_exceptions;
};

} // namespace store
