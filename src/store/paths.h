// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>

namespace store {

inline const QString kCdFileName = QStringLiteral("光盘借用管理.mdb");
inline const QString kBookFileName = QStringLiteral("图书借用.mdb");

// The environment variable that names the data folder (a club that keeps its files on a shared
// drive), as --dir DIR does on the command line.
inline constexpr const char* kDataFolderVariable = "BORVIK_DATA";

// Where the two database files live. One rule for every program of the desk, in this order:
//   the folder given with --dir DIR, or in BORVIK_DATA;
//   else the program's own folder, when a database file is there (a portable folder, and every
//   build tree);
//   else the operator's own data folder (~/.local/share/Borvik on Linux).
struct DataFolder {
    enum class Source { Given, Environment, ProgramFolder, UserData };
    QString path; // absolute
    Source source = Source::UserData;
};
// given: the folder of --dir, or empty when none was given. A relative folder is taken from the
// current folder.
DataFolder chooseDataFolder(const QString& given = QString());
// The operator's own data folder (QStandardPaths::AppDataLocation of "Borvik"); not created here.
QString userDataFolder();
// The folder that holds the program.
QString programFolder();

// The folder in use: the one set (by a program's start, or by tests), else the rule above.
DataFolder dataFolder();
QString dataDirectory();
void setDataFolder(const DataFolder& folder);
void setDataDirectory(const QString& directory); // as given; empty: back to the rule

// How the folder in use was chosen, in words for the operator ("由 --dir 指定", "你的数据文件夹", …).
QString dataFolderOrigin(DataFolder::Source source);
// Empty when the folder is there; else that it is missing (or no folder), and how it was chosen.
QString missingDataFolderText(const DataFolder& folder);

// A path as the shell reads it back, for a command the operator is told to run: in double quotes
// (always, or only when the shell would read something of it otherwise).
enum class Quote { Always, WhenNeeded };
QString shellQuoted(const QString& path, Quote when = Quote::Always);

// The program of the desk by that name ("borvik-mkdb") as the operator can run it from where they
// are: the bare name when the shell finds this very program by it on the PATH, else the path it was
// started from ("build/bin/borvik-mkdb"), else its whole path. The bare name when there is no such
// program beside this one (a test) or no application object yet.
QString programCommand(const QString& name);

// Why new files cannot be made in the folder, in words for the operator; empty when they can:
// the folder is there and this user may write it, or it can be made.
QString folderWriteProblem(const QString& folder);

// The data folder joined with a file name by the platform's separator.
QString databasePath(const QString& fileName);
QString cdDatabasePath();
QString bookDatabasePath();

} // namespace store
