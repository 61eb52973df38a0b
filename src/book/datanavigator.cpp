// SPDX-License-Identifier: GPL-3.0-or-later

#include "datanavigator.h"

#include "desk/failure.h"
#include "store/datacontrol.h"

#include <QLabel>
#include <QPainter>
#include <QToolButton>

namespace {

// An arrow button of the bar: a small triangle, with a bar at its tip for first and last.
class ArrowButton : public QToolButton {
public:
    ArrowButton(bool pointsRight, bool toEnd, QWidget* parent)
        : QToolButton(parent), m_pointsRight(pointsRight), m_toEnd(toEnd)
    {
        // Clicking an arrow leaves the keyboard focus where it was, and Tab passes the buttons by.
        setFocusPolicy(Qt::NoFocus);
        setAutoRaise(false);
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        // The base class draws the button face first, with its pressed and disabled looks; the
        // arrow then goes on top. In the reverse order the face would cover it.
        QToolButton::paintEvent(event);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(isEnabled() ? palette().color(QPalette::ButtonText)
                                     : palette().color(QPalette::Disabled, QPalette::ButtonText));
        const QRectF area = QRectF(rect()).adjusted(3, 5, -3, -5);
        const qreal half = area.height() / 2;
        // Two pixels are held back for the bar, and the width is capped at 1.4 times half the
        // height so that a wide button does not stretch the arrow. A button 20 by 30 has an area
        // of 14 by 20: a plain arrow is min(14, 14) = 14 wide, one with a bar min(12, 14) = 12.
        const qreal width = std::min(area.width() - (m_toEnd ? 2.0 : 0.0), half * 1.4);
        const qreal middle = area.center().x();
        const qreal tipX = m_pointsRight ? middle + width / 2 : middle - width / 2;
        const qreal baseX = m_pointsRight ? middle - width / 2 : middle + width / 2;
        const QPointF triangle[3] = {{tipX, area.center().y()}, {baseX, area.top()}, {baseX, area.bottom()}};
        painter.drawPolygon(triangle, 3);
        if (m_toEnd) {
            // The bar lies outside the triangle, touching its tip: it starts at the tip when
            // pointing right and ends there when pointing left.
            const qreal barX = m_pointsRight ? tipX : tipX - 2;
            painter.drawRect(QRectF(barX, area.top(), 2, area.height()));
        }
    }

private:
    bool m_pointsRight;
    bool m_toEnd;
};

} // namespace

// The buttons and the label are children of this widget, so Qt deletes them with it. They get
// their places only in resizeEvent.
DataNavigator::DataNavigator(QWidget* parent)
    : QWidget(parent), m_first(new ArrowButton(false, true, this)), m_previous(new ArrowButton(false, false, this)),
      m_next(new ArrowButton(true, false, this)), m_last(new ArrowButton(true, true, this)),
      m_caption(new QLabel(QStringLiteral("Data1"), this))
{
    m_first->setObjectName(QStringLiteral("firstButton"));
    m_previous->setObjectName(QStringLiteral("previousButton"));
    m_next->setObjectName(QStringLiteral("nextButton"));
    m_last->setObjectName(QStringLiteral("lastButton"));
    m_first->setToolTip(QStringLiteral("第一条记录"));
    m_previous->setToolTip(QStringLiteral("上一条记录"));
    m_next->setToolTip(QStringLiteral("下一条记录"));
    m_last->setToolTip(QStringLiteral("最后一条记录"));
    // Picture buttons without a caption: a screen reader names each by its tooltip.
    for (QToolButton* button : {m_first, m_previous, m_next, m_last})
        button->setAccessibleName(button->toolTip());
    setAccessibleName(m_caption->text());
    m_caption->setAlignment(Qt::AlignCenter);
    QFont small = m_caption->font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    m_caption->setFont(small);
    // A label normally lets its parent show through; without the fill the Base colour set next
    // would not be painted.
    m_caption->setAutoFillBackground(true);
    m_caption->setBackgroundRole(QPalette::Base);
    setFocusPolicy(Qt::NoFocus);

    connect(m_first, &QToolButton::clicked, this, &DataNavigator::onFirstClicked);
    connect(m_previous, &QToolButton::clicked, this, &DataNavigator::onPreviousClicked);
    connect(m_next, &QToolButton::clicked, this, &DataNavigator::onNextClicked);
    connect(m_last, &QToolButton::clicked, this, &DataNavigator::onLastClicked);
}

// The pointer is borrowed: the control must outlive this bar or be replaced here first. Null is
// allowed and makes every arrow click do nothing.
void DataNavigator::setDataControl(store::DataControl* control)
{
    m_control = control;
}

void DataNavigator::setCaption(const QString& caption)
{
    m_caption->setText(caption);
    setAccessibleName(caption);
}

QString DataNavigator::caption() const
{
    return m_caption->text();
}

void DataNavigator::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Two arrows at either end, the caption in between.
    const int h = height();
    // An arrow is three fifths of the height wide, at most a sixth of the width, at least 8. At
    // 300 by 30 that is min(18, 50) = 18, leaving 300 - 72 = 228 for the caption. Below a width of
    // 32 the four arrows alone need more than there is, so the caption's width is held at 0.
    const int arrow = std::max(8, std::min(h * 3 / 5, width() / 6));
    m_first->setGeometry(0, 0, arrow, h);
    m_previous->setGeometry(arrow, 0, arrow, h);
    m_caption->setGeometry(2 * arrow, 0, std::max(0, width() - 4 * arrow), h);
    m_next->setGeometry(width() - 2 * arrow, 0, arrow, h);
    m_last->setGeometry(width() - arrow, 0, arrow, h);
}

bool DataNavigator::canMove() const
{
    // The order matters: the pointer is tested before it is used, and the result is asked for
    // records only once it is open.
    return m_control && m_control->isOpen() && !m_control->isEmpty();
}

// A move past either end stays on the first or the last record.
void DataNavigator::onFirstClicked()
{
    if (canMove())
        desk::attempt([&] { m_control->moveFirst(); });
}

void DataNavigator::onPreviousClicked()
{
    if (!canMove())
        return;
    desk::attempt([&] {
        // When the position is already before the first record, there is nothing to step back
        // from, so the click returns to the first record.
        if (m_control->bof())
            m_control->moveFirst();
        else
            m_control->movePrevious();
        // A step back from the first record can leave the position before it; this puts it on a
        // record again, so the click does not end with no current record.
        if (m_control->bof())
            m_control->moveFirst();
    });
}

void DataNavigator::onNextClicked()
{
    if (!canMove())
        return;
    desk::attempt([&] {
        if (m_control->eof())
            m_control->moveLast();
        else
            m_control->moveNext();
        // The mirror of onPreviousClicked: a step beyond the last record is taken back at once to
        // the last one.
        if (m_control->eof())
            m_control->moveLast();
    });
}

void DataNavigator::onLastClicked()
{
    if (canMove())
        desk::attempt([&] { m_control->moveLast(); });
}
