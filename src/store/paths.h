#pragma once

#include <QString>

namespace store {

inline const QString kCdFileName = QStringLiteral("光盘借用管理.mdb");
inline const QString kBookFileName = QStringLiteral("图书借用.mdb");

// The folder that holds the program (and so the two database files). Tests point it elsewhere.
QString applicationDirectory();
void setApplicationDirectory(const QString& directory); // empty: back to the program's folder

// The application directory joined with a file name by the platform's separator.
QString databasePath(const QString& fileName);
QString cdDatabasePath();
QString bookDatabasePath();

} // namespace store
