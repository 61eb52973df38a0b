// SPDX-License-Identifier: GPL-3.0-or-later

#include "book_in.h"

#include "desk/failure.h"
#include "platform/messageboxes.h"
#include "platform/pictures.h"
#include "platform/text.h"
#include "store/paths.h"
#include "ui_book_in.h"

#include <QButtonGroup>

book_in::book_in(platform::HandOff* handOff, store::DataControl* bookList, QWidget* parent)
    : platform::DeskDialog(handOff, parent), m_ui(std::make_unique<Ui::book_in>()), m_bookList(bookList)
{
    m_ui->setupUi(this);
    setTwipsGeometry(4095, 4710);
    m_ui->Label1->adjustSize();
    for (QPushButton* button : {m_ui->Command1, m_ui->Command2})
        button->setCursor(platform::deskCursor());
    m_data1.setRecordSource(store::Query::wholeTable(store::bookTable()));
    // Alone in its frame, the option needs a group of its own to stay selected when clicked again.
    (new QButtonGroup(this))->addButton(m_ui->Option1);

    // Selected by a click, the keyboard or a screen reader's "toggle" (which emits no clicked).
    connect(m_ui->Option1, &QRadioButton::toggled, this, &book_in::onOption1Clicked);
    connect(m_ui->Command1, &QPushButton::clicked, this, &book_in::onCommand1Clicked);
    connect(m_ui->Command2, &QPushButton::clicked, this, &book_in::onCommand2Clicked);

    // The load step, at start-up and when the dialog is made again after a close: 确定 waits for
    // the option.
    m_ui->Command1->setEnabled(false);
    m_ui->Text1->setFocus();
}

book_in::~book_in() = default;

void book_in::onOption1Clicked()
{
    // The only option of its frame: once selected it stays selected.
    if (m_ui->Option1->isChecked())
        m_ui->Command1->setEnabled(true);
}

void book_in::onCommand1Clicked()
{
    // The error path: the description alone, under the application's title, then the box emptied.
    if (!desk::attempt([&] { giveBack(); }, {.icon = platform::Icon::None, .title = QString()})) {
        m_ui->Text1->clear();
        m_ui->Text1->setFocus();
    }
}

void book_in::giveBack()
{
    m_data1.setDatabaseName(store::bookDatabasePath());
    m_data1.setRecordSource(store::Query::wholeTable(store::bookTable()));
    m_data1.refresh();
    if (!m_ui->Option1->isChecked())
        return;

    m_data1.setRecordSource(store::Query::oneBook(platform::trimmed(m_ui->Text1->text())));
    m_data1.refresh();
    if (m_data1.recordCount() > 0) {
        const platform::Answer answer = platform::message(QStringLiteral("现在归还吗？"), platform::Buttons::YesNo,
                                                          platform::Icon::None, QStringLiteral("验证"));
        if (answer == platform::Answer::Yes) {
            // The book is not asked whether it is lent: the six loan columns are emptied either way.
            m_data1.edit();
            for (int position : {store::book::MemberNumber, store::book::MemberName, store::book::LentOn,
                                 store::book::DueOn, store::book::Overdue, store::book::Contact})
                m_data1.setField(position, QVariant());
            m_data1.update();
        } else {
            m_ui->Text1->clear();
        }
    } else {
        platform::message(QStringLiteral("无这本书！"), platform::Buttons::Ok, platform::Icon::None, QString());
    }
    m_ui->Text1->clear();
    if (m_bookList)
        m_bookList->refresh();
}

void book_in::onCommand2Clicked()
{
    closeFromButton();
}
