// SPDX-License-Identifier: GPL-3.0-or-later

#include "printing.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPagedPaintDevice>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace report {

// Paints a table onto a paged device in three steps: measure the fonts, work out how many rows fit
// and so how many pages there are, then draw page by page. The page count is settled before
// anything is drawn because each footer shows the total. Rows are fetched through the table's row
// callback in ascending order, once each, at the moment they are drawn. The drawing helper uses
// whatever font the painter has set, so the loop switches between bold and body around the header
// row.
bool printTable(QPagedPaintDevice& printer, const PrintedTable& table)
{
    QPainter painter;
    if (!painter.begin(&printer))
        return false;
    // The painter's origin is already the corner of the printable area, so the margin offset is
    // taken off again; left in, it would count the margins twice.
    const QRectF page = printer.pageLayout()
                            .paintRectPixels(printer.logicalDpiX())
                            .translated(-printer.pageLayout().paintRectPixels(printer.logicalDpiX()).topLeft());

    QFont body = QGuiApplication::font();
    body.setPointSizeF(9);
    QFont bold = body;
    bold.setBold(true);
    QFont title = body;
    title.setPointSizeF(15);
    title.setBold(true);
    // Point sizes are the printer's: measure with its device.
    const QFontMetricsF bodyMetrics(body, &printer);
    const QFontMetricsF titleMetrics(title, &printer);
    const double rowHeight = std::ceil(bodyMetrics.height() * 1.45);
    const double padding = bodyMetrics.averageCharWidth() * 0.6;
    const double headTop = titleMetrics.height() * 1.2 + bodyMetrics.height() * 1.6;
    const double footHeight = bodyMetrics.height() * 1.8;
    // Without a picture this is 0, and the first page then holds as many rows as the others.
    const double pictureHeight = table.picture ? std::floor(page.height() * table.pictureShare) : 0;
    // At least one row per page, however small the paper: this is also the divisor of the page
    // count, so 0 would break it.
    const int perPage = std::max(1, int((page.height() - headTop - rowHeight - footHeight) / rowHeight));
    const int onFirstPage =
        std::max(1, int((page.height() - headTop - pictureHeight - rowHeight - footHeight) / rowHeight));
    // Rounds the rows left after page one up to whole pages. With 20 rows on the first page and 30
    // on later ones, 50 rows give 1 + 59 / 30 = 2 pages and 51 give 1 + 60 / 30 = 3. An empty
    // table still gets one page.
    const int pages = 1 + std::max(0, (table.rowCount - onFirstPage + perPage - 1) / perPage);

    int weightSum = 0;
    for (int w : table.widths)
        weightSum += w;
    QList<double> lefts;
    QList<double> widths;
    double x = page.left();
    for (int w : table.widths) {
        lefts << x;
        // Each column gets its share of the page: weights 1 and 3 on a width of 800 give 200 and
        // 600. The max guards against dividing by a zero sum.
        widths << page.width() * w / std::max(1, weightSum);
        x += widths.back();
    }
    const QPen grid(QColor(0x99, 0x99, 0x99), 0);

    // A row with too few cells prints blanks, and a column without an alignment entry goes left,
    // as value() falls back to a default. Header cells are left-aligned in each column.
    const auto drawRow = [&](double top, const QStringList& cells, bool header) {
        for (int c = 0; c < int(widths.size()); ++c) {
            const QRectF cell(lefts[c] + padding, top, widths[c] - 2 * padding, rowHeight);
            const QString text = bodyMetrics.elidedText(cells.value(c), Qt::ElideRight, cell.width());
            const bool right = !header && table.alignRight.value(c);
            painter.drawText(cell, int(Qt::AlignVCenter | (right ? Qt::AlignRight : Qt::AlignLeft)), text);
        }
        painter.setPen(grid);
        painter.drawLine(QPointF(page.left(), top + rowHeight), QPointF(page.right(), top + rowHeight));
        // Text is drawn with the pen too, so black must come back before the next row.
        painter.setPen(Qt::black);
    };

    for (int p = 0; p < pages; ++p) {
        if (p > 0)
            printer.newPage();
        painter.setPen(Qt::black);
        painter.setFont(title);
        painter.drawText(QRectF(page.left(), page.top(), page.width(), titleMetrics.height() * 1.2),
                         Qt::AlignLeft | Qt::AlignVCenter, table.title);
        painter.setFont(body);
        painter.drawText(
            QRectF(page.left(), page.top() + titleMetrics.height() * 1.2, page.width(), bodyMetrics.height() * 1.4),
            Qt::AlignLeft | Qt::AlignVCenter, table.date + QStringLiteral("    ") + table.summary);

        double top = page.top() + headTop;
        if (p == 0 && table.picture) {
            // The picture gets one text line less than the height reserved for it, which leaves a
            // gap above the table.
            table.picture(painter, QRectF(page.left(), top, page.width(), pictureHeight - bodyMetrics.height()));
            painter.setFont(body);
            top += pictureHeight;
        }
        painter.fillRect(QRectF(page.left(), top, page.width(), rowHeight), QColor(0xE8, 0xE8, 0xE8));
        painter.setFont(bold);
        drawRow(top, table.headers, true);
        painter.setFont(body);
        top += rowHeight;
        // With 20 rows on the first page and 30 on later ones, the third page (p = 2) starts at
        // row 20 + 30 = 50.
        const int first = p == 0 ? 0 : onFirstPage + (p - 1) * perPage;
        const int last = std::min(table.rowCount, p == 0 ? onFirstPage : first + perPage);
        for (int r = first; r < last; ++r, top += rowHeight)
            drawRow(top, table.row(r), false);

        painter.drawText(QRectF(page.left(), page.bottom() - footHeight, page.width(), footHeight),
                         Qt::AlignRight | Qt::AlignBottom, QStringLiteral("第 %1 页，共 %2 页").arg(p + 1).arg(pages));
    }
    return painter.end();
}

} // namespace report
