// SPDX-License-Identifier: GPL-3.0-or-later

#include "bookquerypanel.h"

#include "desk/failure.h"
#include "platform/keys.h"
#include "platform/messageboxes.h"
#include "platform/pictures.h"
#include "platform/services.h"
#include "platform/text.h"
#include "store/datacontrol.h"
#include "store/dates.h"
#include "ui_mainfrm.h"

namespace {

// Looks up books by the name typed in Text10 and shows the current record of Data5 in the other
// boxes. Typing and Enter both go through runQuery(), which records in m_resultValid whether Data5
// holds the answer to that search. hasRecords() tests this flag before the count, so that a result
// left over from an earlier name is neither shown nor browsed. Queries, moves and field reads run
// inside desk::attempt(), which gives false when one of them fails.
const QString kNote = QStringLiteral("提示");

} // namespace

BookQueryPanel::BookQueryPanel(Ui::mainfrm& ui, store::DataControl& data5, QObject* parent)
    : QObject(parent), m_ui(ui), m_data5(data5)
{
    // Picture buttons: the colour hand while enabled, the grey one while disabled.
    m_ui.Command10->setIcon(platform::handIcon(false));
    m_ui.Command11->setIcon(platform::handIcon(true));
    m_ui.Command10->setIconSize(QSize(16, 16));
    m_ui.Command11->setIconSize(QSize(16, 16));

    connect(m_ui.Text10, &QLineEdit::textChanged, this, &BookQueryPanel::onText10Changed);
    connect(m_ui.Command10, &QPushButton::clicked, this, &BookQueryPanel::onCommand10Clicked);
    connect(m_ui.Command11, &QPushButton::clicked, this, &BookQueryPanel::onCommand11Clicked);
    m_ui.Text10->installEventFilter(this);
}

bool BookQueryPanel::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_ui.Text10 && platform::isEnterPress(event))
        onText10Enter();
    return QObject::eventFilter(watched, event);
}

bool BookQueryPanel::runQuery()
{
    // Should it fail, Data5 still holds the previous result, which belongs to another name:
    // browse nothing.
    m_resultValid = desk::attempt([&] {
        m_data5.setRecordSource(store::Query::bookName(platform::trimmed(m_ui.Text10->text())));
        m_data5.refresh();
    });
    return m_resultValid;
}

bool BookQueryPanel::hasRecords() const
{
    return m_resultValid && m_data5.recordCount() > 0;
}

void BookQueryPanel::onText10Changed()
{
    // A search that finds nothing is silent here and leaves the boxes as they were; only Enter
    // reports it.
    if (runQuery() && hasRecords()) {
        showFoundMessage();
        display(Fill::Search);
    }
    // From the search box alone, untrimmed, whatever the search found.
    const bool filled = !m_ui.Text10->text().isEmpty();
    // The buttons are enabled even when the search found nothing or failed, so move() has to ask
    // hasRecords() itself.
    m_ui.Command10->setEnabled(filled);
    m_ui.Command11->setEnabled(filled);
}

void BookQueryPanel::onText10Enter()
{
    if (!runQuery())
        return;
    if (hasRecords()) {
        showFoundMessage();
        display(Fill::Search);
        return;
    }
    if (platform::message(QStringLiteral("没找到记录！请重试！"), platform::Buttons::RetryCancel,
                          platform::Icon::Information, kNote) == platform::Answer::Retry)
        startOver();
}

// Text9 is emptied before the search that clearing Text10 sets off, so that search may fill it
// again; the loan boxes are emptied after it.
void BookQueryPanel::startOver()
{
    // Emptying Text10 runs its search here, between the other boxes.
    for (QLineEdit* box :
         {m_ui.Text9, m_ui.Text10, m_ui.Text11, m_ui.Text12, m_ui.Text13, m_ui.Text14, m_ui.Text15, m_ui.Text16})
        box->clear();
    m_ui.Text10->setFocus();
}

void BookQueryPanel::onCommand10Clicked()
{
    move(Step::Previous);
}

void BookQueryPanel::onCommand11Clicked()
{
    move(Step::Next);
}

void BookQueryPanel::move(Step step)
{
    if (!hasRecords()) {
        // This beep does not end the method: the closing check still runs and beeps again when
        // Text9 is empty.
        platform::beep();
    } else {
        const bool moved = desk::attempt([&] {
            if (step == Step::Next)
                m_data5.moveNext();
            else
                m_data5.movePrevious();
            // On the last of 3 records, Next runs past the end, beeps, and moveLast() goes back to
            // record 3, so that Data5 has a current record again. The boxes are not filled anew.
            if (m_data5.eof()) {
                platform::beep();
                m_data5.moveLast();
            } else if (m_data5.bof()) {
                platform::beep();
                m_data5.moveFirst();
            } else {
                display(Fill::Browse);
            }
        });
        // A failed move skips the closing check as well.
        if (!moved)
            return;
    }
    // The closing check.
    if (m_ui.Text10->text().isEmpty() || m_ui.Text9->text().isEmpty())
        platform::beep();
}

void BookQueryPanel::showFoundMessage()
{
    platform::message(QStringLiteral("找到%1个记录！").arg(m_data5.recordCount()), platform::Buttons::Ok,
                      platform::Icon::Warning, kNote);
}

void BookQueryPanel::display(Fill fill)
{
    namespace book = store::book;
    const std::pair<QLineEdit*, int> loanBoxes[] = {
        {m_ui.Text11, book::MemberNumber}, {m_ui.Text12, book::MemberName}, {m_ui.Text13, book::LentOn},
        {m_ui.Text14, book::DueOn},        {m_ui.Text15, book::Overdue},    {m_ui.Text16, book::Contact},
    };
    desk::attempt([&] {
        // The number is written in both kinds of display, Null or not; only the loan boxes can
        // keep their old text.
        m_ui.Text9->setText(store::displayValue(m_data5.field(book::Number)));
        for (const auto& [box, position] : loanBoxes) {
            const QVariant value = m_data5.field(position);
            // The search display leaves the box of a Null column as it was.
            if (value.isValid() || fill == Fill::Browse)
                box->setText(store::displayValue(value));
        }
    });
}
