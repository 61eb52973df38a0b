// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QVariantList>

// What the import tests share: the old files of the fixtures, the real borvik-import run on
// them, and the new files read back through connections of the test's own.
namespace importdesk {

// The two formats of the fixtures, a folder each under tests/data/legacy-access.
inline const QString kAccess2000 = QStringLiteral("access2000");
inline const QString kAccess2003 = QStringLiteral("access2003");

QString fixtureFile(const QString& format, const QString& fileName);
// Copies the two old files of a format into folder (made if missing), writable.
void copyOldFiles(const QString& format, const QString& folder);
QByteArray bytesOf(const QString& path);

struct Run {
    int status = -1;
    bool killed = false; // ended by a signal
    QString out;
    QString err;
};
Run runImport(const QStringList& arguments,
              const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment());

// The records of a table as the fixture's expected.tsv lists them: an invalid QVariant for
// Null, else the text.
QList<QVariantList> expectedRows(const QString& format, const QString& table);
// The records of a table as stored, read with a connection of the test's own: an invalid
// QVariant for Null, the text for a text, anything else named by its type.
QList<QVariantList> storedRows(const QString& path, const QString& table);
// Tables and indexes of a file, as the engine keeps their statements.
QStringList schemaOf(const QString& path);

// Every file below folder and its bytes, by path relative to it.
QMap<QString, QByteArray> snapshot(const QString& folder);

// The two new files in folder hold exactly the records of the format's fixture, with the tables
// and indexes borvik-mkdb makes. Fails the current test otherwise.
void checkImported(const QString& folder, const QString& format);

} // namespace importdesk
