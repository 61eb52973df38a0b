// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "store/history.h"

#include <QRectF>
#include <QWidget>
#include <vector>

class QPainter;

namespace report {

// Loans per month as a bar chart: for each month a bar of the CDs and one of the books lent,
// their counts above them, a scale of whole numbers, the months below and a key. Drawn the same
// on the screen and on paper.
void drawMonthChart(QPainter& painter, const QRectF& area, const std::vector<store::MonthFigures>& months);

// The chart as a widget of the window.
class MonthChart : public QWidget {
    Q_OBJECT

public:
    explicit MonthChart(QWidget* parent = nullptr);

    void setMonths(std::vector<store::MonthFigures> months);
    const std::vector<store::MonthFigures>& months() const { return m_months; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::vector<store::MonthFigures> m_months;
};

} // namespace report
