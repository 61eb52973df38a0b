// SPDX-License-Identifier: GPL-3.0-or-later

#include "monthchart.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

namespace report {

namespace {

// Draws loans per month as pairs of bars. drawMonthChart() finds the largest count, takes a step
// from scaleStep() and rounds up to the top of the scale, by which yOf() places both the lines and
// the bars. MonthChart holds the months and calls it from paintEvent(). Sizes come from the font
// as measured on the painter's device, so the proportions hold at other resolutions.
const QColor kCdColor(0x3B, 0x6E, 0xB4);
const QColor kBookColor(0xE0, 0x8A, 0x2E);
const QColor kGridColor(0xD0, 0xD0, 0xD0);

// A step for the scale that gives about five lines: 1, 2 or 5 times a power of ten.
int scaleStep(int largest)
{
    // Five or fewer gets a line for each whole number; this also keeps zero away from the
    // logarithm.
    if (largest <= 5)
        return 1;
    const double rough = largest / 5.0;
    const double power = std::pow(10.0, std::floor(std::log10(rough)));
    // For 37, rough is 7.4 and power 1, so 1, 2 and 5 are too small and the step is 10; for 60,
    // rough is 12, power 10, and the step is 20.
    for (const double factor : {1.0, 2.0, 5.0, 10.0}) {
        if (factor * power >= rough)
            return std::max(1, int(factor * power));
    }
    return int(10 * power);
}

} // namespace

void drawMonthChart(QPainter& painter, const QRectF& area, const std::vector<store::MonthFigures>& months)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    const QFontMetricsF metrics(painter.font(), painter.device());
    const double line = metrics.height();
    int largest = 0;
    for (const store::MonthFigures& month : months)
        largest = std::max({largest, month.cds, month.books});
    const int step = scaleStep(largest);
    // The scale ends on a multiple of step: 37 with step 10 gives 40. With no loans it is 1 rather
    // than 0, because yOf() divides by it.
    const int top = std::max(step, (largest + step - 1) / step * step);

    // The key above the chart.
    const QString cds = QStringLiteral("光盘");
    const QString books = QStringLiteral("图书");
    double x = area.left() + metrics.horizontalAdvance(QString::number(top)) + line;
    for (const auto& [text, color] : {std::pair{cds, kCdColor}, std::pair{books, kBookColor}}) {
        painter.fillRect(QRectF(x, area.top() + line * 0.25, line * 0.8, line * 0.6), color);
        x += line;
        painter.setPen(Qt::black);
        painter.drawText(QPointF(x, area.top() + metrics.ascent()), text);
        x += metrics.horizontalAdvance(text) + line;
    }

    // The plot: the scale on the left, two lines of month names below.
    const double labelWidth = metrics.horizontalAdvance(QString::number(top)) + line * 0.5;
    const QRectF plot(area.left() + labelWidth, area.top() + line * 2, area.width() - labelWidth,
                      area.height() - line * 4.4);
    // Too little room or no months leaves just the key; the painter's state has to be restored on
    // this way out too.
    if (plot.height() <= line || plot.width() <= line || months.empty()) {
        painter.restore();
        return;
    }
    // The product is a double before the division, so 30 of 40 lies at three quarters of the
    // height.
    const auto yOf = [&](int value) { return plot.bottom() - plot.height() * value / top; };
    for (int value = 0; value <= top; value += step) {
        painter.setPen(value == 0 ? QPen(Qt::black, 0) : QPen(kGridColor, 0));
        painter.drawLine(QPointF(plot.left(), yOf(value)), QPointF(plot.right(), yOf(value)));
        painter.setPen(Qt::black);
        painter.drawText(QRectF(area.left(), yOf(value) - line / 2, labelWidth - line * 0.3, line),
                         Qt::AlignRight | Qt::AlignVCenter, QString::number(value));
    }

    // For twelve months on 600 pixels a slot is 50 and a bar 18, which leaves 7 on either side of
    // the pair.
    const double slot = plot.width() / double(months.size());
    const double bar = slot * 0.36;
    const QFont base = painter.font();
    QFont small = base;
    small.setPointSizeF(small.pointSizeF() * 0.85);
    const QFontMetricsF smallMetrics(small, painter.device());
    for (size_t i = 0; i < months.size(); ++i) {
        const store::MonthFigures& month = months[i];
        const double left = plot.left() + slot * double(i) + (slot - 2 * bar) / 2;
        int index = 0;
        for (const auto& [value, color] : {std::pair{month.cds, kCdColor}, std::pair{month.books, kBookColor}}) {
            const QRectF shape(left + bar * index, yOf(value), bar, plot.bottom() - yOf(value));
            painter.fillRect(shape, color);
            // A zero has no bar and gets no number. The number's box is three bars wide, centred
            // on its bar, so that a longer number has room.
            if (value > 0) {
                painter.setFont(small);
                painter.setPen(Qt::black);
                painter.drawText(
                    QRectF(shape.left() - bar, shape.top() - smallMetrics.height(), bar * 3, smallMetrics.height()),
                    Qt::AlignHCenter | Qt::AlignBottom, QString::number(value));
                painter.setFont(base);
            }
            ++index;
        }
        painter.setFont(small);
        painter.setPen(Qt::black);
        // The month, and the year under the first month and every January.
        const QString name =
            month.month.mid(5).toInt() > 0 ? QStringLiteral("%1月").arg(month.month.mid(5).toInt()) : month.month;
        const QRectF below(plot.left() + slot * double(i), plot.bottom() + line * 0.2, slot, smallMetrics.height());
        painter.drawText(below, Qt::AlignHCenter | Qt::AlignTop, name);
        // For 2024-01 the name is 1月 and the year 2024. The year's box reaches a slot further on
        // both sides, as the text may be wider than one slot.
        if (i == 0 || month.month.endsWith(QLatin1String("-01")))
            painter.drawText(below.translated(0, smallMetrics.height()).adjusted(-slot, 0, slot, 0),
                             Qt::AlignHCenter | Qt::AlignTop, QStringLiteral("%1年").arg(month.month.left(4)));
    }
    painter.restore();
}

MonthChart::MonthChart(QWidget* parent) : QWidget(parent)
{
    // Painted bars tell a screen reader nothing; this name does.
    setAccessibleName(QStringLiteral("最近十二个月每月借出的光盘和图书（柱状图）"));
    setBackgroundRole(QPalette::Base);
    setAutoFillBackground(true);
}

void MonthChart::setMonths(std::vector<store::MonthFigures> months)
{
    m_months = std::move(months);
    update();
}

QSize MonthChart::sizeHint() const
{
    return {fontMetrics().averageCharWidth() * 80, fontMetrics().height() * 18};
}

QSize MonthChart::minimumSizeHint() const
{
    // About nine lines remain inside the margins, and 4.6 of them for the plot, so the bars still
    // show at this size.
    return {fontMetrics().averageCharWidth() * 50, fontMetrics().height() * 10};
}

void MonthChart::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const int margin = fontMetrics().height() / 2;
    drawMonthChart(painter, QRectF(rect().adjusted(margin, margin, -margin, -margin)), m_months);
}

} // namespace report
