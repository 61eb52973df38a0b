// SPDX-License-Identifier: GPL-3.0-or-later

#include "cdquerypanel.h"

#include "desk/failure.h"
#include "platform/keys.h"
#include "platform/messageboxes.h"
#include "platform/text.h"
#include "store/datacontrol.h"
#include "store/dates.h"
#include "ui_mainfrm.h"

// Searches Data3 by a name pattern whenever Text2 changes and shows the current record in the
// other boxes. Each search leaves one of three states in m_result, and Enter reports from that
// state without running the query again. A search enables the browse buttons only when it found
// records, so move() checks no more than the search text.
CdQueryPanel::CdQueryPanel(Ui::mainfrm& ui, store::DataControl& data3, QObject* parent)
    : QObject(parent), m_ui(ui), m_data3(data3)
{
    connect(m_ui.Text2, &QLineEdit::textChanged, this, &CdQueryPanel::onText2Changed);
    connect(m_ui.Command8, &QPushButton::clicked, this, &CdQueryPanel::onCommand8Clicked);
    connect(m_ui.Command9, &QPushButton::clicked, this, &CdQueryPanel::onCommand9Clicked);
    m_ui.Text2->installEventFilter(this);
}

bool CdQueryPanel::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_ui.Text2 && platform::isEnterPress(event))
        onText2Enter();
    return QObject::eventFilter(watched, event);
}

void CdQueryPanel::onText2Changed()
{
    const bool searched = desk::attempt([&] {
        m_data3.setRecordSource(store::Query::cdNamePattern(platform::trimmed(m_ui.Text2->text())));
        m_data3.refresh();
    });
    if (!searched) {
        // The result is unknown: nothing to browse or report on until the next change.
        m_result = Result::None;
        setBrowseEnabled(false);
        return;
    }
    if (m_data3.recordCount() == 0) {
        // The boxes still show the earlier record; they are emptied only when Enter reports the
        // empty result.
        m_result = Result::Empty;
        setBrowseEnabled(false);
        return;
    }
    m_result = Result::Records;
    showFoundMessage();
    setBrowseEnabled(true);
    display(Fill::Search);
}

void CdQueryPanel::onText2Enter()
{
    switch (m_result) {
    case Result::None:
        return;
    case Result::Empty:
        platform::message(QStringLiteral("对不起，没有该记录！"));
        // Text2 is left out, because clearing it would start a new search.
        for (QLineEdit* box : {m_ui.Text1, m_ui.Text3, m_ui.Text4, m_ui.Text5, m_ui.Text6, m_ui.Text7, m_ui.Text8})
            box->clear();
        return;
    case Result::Records:
        showFoundMessage();
        display(Fill::Search);
        return;
    }
}

void CdQueryPanel::onCommand8Clicked()
{
    move(Step::Previous);
}

void CdQueryPanel::onCommand9Clicked()
{
    move(Step::Next);
}

void CdQueryPanel::move(Step step)
{
    // An emptied Text2 has been searched too and may have left records and enabled buttons; they
    // are not browsed.
    if (m_ui.Text2->text().isEmpty())
        return;
    // A move past either end goes back to the end record and shows nothing new.
    bool onAnother = false;
    desk::attempt([&] {
        if (step == Step::Next) {
            m_data3.moveNext();
            if (m_data3.eof()) {
                m_data3.moveLast();
                // Leaves only the lambda, with onAnother still false, so the boxes are not filled
                // again.
                return;
            }
        } else {
            m_data3.movePrevious();
            if (m_data3.bof()) {
                m_data3.moveFirst();
                return;
            }
        }
        // Reached only when the move landed on a record; a failure or a stop at either end skips
        // it.
        onAnother = true;
    });
    if (onAnother)
        display(Fill::Browse);
}

void CdQueryPanel::showFoundMessage()
{
    platform::message(QStringLiteral("找到%1个记录！").arg(m_data3.recordCount()));
}

void CdQueryPanel::display(Fill fill)
{
    namespace cd = store::cd;
    // The order differs from the book panel's: here the due date comes first, then Overdue, then
    // the lent date. Match each box to its column, not to its place in the row.
    const std::pair<QLineEdit*, int> loanBoxes[] = {
        {m_ui.Text3, cd::MemberNumber}, {m_ui.Text4, cd::MemberName}, {m_ui.Text5, cd::DueOn},
        {m_ui.Text6, cd::Overdue},      {m_ui.Text7, cd::LentOn},     {m_ui.Text8, cd::Contact},
    };
    desk::attempt([&] {
        m_ui.Text1->setText(store::displayValue(m_data3.field(cd::Number)));
        for (const auto& [box, position] : loanBoxes) {
            const QVariant value = m_data3.field(position);
            // The search display leaves the box of a Null column as it was.
            if (value.isValid() || fill == Fill::Browse)
                box->setText(store::displayValue(value));
        }
    });
}

void CdQueryPanel::setBrowseEnabled(bool enabled)
{
    m_ui.Command8->setEnabled(enabled);
    m_ui.Command9->setEnabled(enabled);
}
