// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

// Real files and real programs for the backup tests.
namespace backupfixture {

struct Run {
    int exitCode = -1;
    QString out;
    QString err;
};
// Runs a program to its end (a minute at most).
Run run(const QString& program, const QStringList& args,
        const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment());
// borvik-backup with the given arguments.
Run backupCommand(const QStringList& args,
                  const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment());
// The folder a backup run printed as made; empty when it printed none.
QString madeFolder(const Run& run);
// borvik-mkdb DIR with the given options; fails the test when it does not succeed.
void makeDatabases(const QString& dir, const QStringList& options = {});

// The two database files of a folder.
QString cdFile(const QString& folder);
QString bookFile(const QString& folder);

// Every row of the table in rowid order, each value with its storage type ("null", "text:…"),
// so that Null and the empty text differ.
QStringList rows(const QString& path, const QString& table);
// Runs statements on the file through a connection of the test's own.
void execute(const QString& path, const QString& sql);
// The first column of the first row as text.
QString scalar(const QString& path, const QString& sql);

QByteArray bytes(const QString& path);
void writeBytes(const QString& path, const QByteArray& data);

// The folders directly inside folder, by name.
QStringList subfolders(const QString& folder);

} // namespace backupfixture
