// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

class QPainter;
class QPagedPaintDevice;
class QRectF;

namespace report {

// A table as printed pages: the title, today's date and the page number on every page, the
// column names above the rows of each page. The rows are asked for one at a time as the pages
// are drawn, so a long list is never held whole.
struct PrintedTable {
    QString title;
    QString date;
    QString summary;
    QStringList headers;
    QList<int> widths; // relative widths of the columns
    QList<bool> alignRight;
    int rowCount = 0;
    std::function<QStringList(int row)> row;
    // A picture (a chart) on the first page, between the heading and the table, taking that part
    // of the page's height; none when not set.
    std::function<void(QPainter& painter, const QRectF& area)> picture;
    double pictureShare = 0.5;
};

// On a printer or a PDF writer; false when it could not begin.
bool printTable(QPagedPaintDevice& printer, const PrintedTable& table);

} // namespace report
