// SPDX-License-Identifier: GPL-3.0-or-later

#include "book_out.h"

#include "desk/failure.h"
#include "platform/messageboxes.h"
#include "platform/pictures.h"
#include "platform/services.h"
#include "platform/text.h"
#include "store/dates.h"
#include "store/paths.h"
#include "ui_book_out.h"

book_out::book_out(platform::HandOff* handOff, store::DataControl* bookList, QWidget* parent)
    : platform::DeskDialog(handOff, parent), m_ui(std::make_unique<Ui::book_out>()), m_bookList(bookList)
{
    m_ui->setupUi(this);
    setTwipsGeometry(3990, 5415);
    setTwipsPlace(4620, 3435);
    for (QLabel* label : {m_ui->Label1, m_ui->Label2, m_ui->Label3, m_ui->Label4, m_ui->Label5, m_ui->Label6,
                          m_ui->Label7, m_ui->Label8})
        label->adjustSize();
    m_ui->Label5->setStyleSheet(QStringLiteral("color: #8080FF;"));
    for (QPushButton* button : {m_ui->Command1, m_ui->Command2})
        button->setCursor(platform::deskCursor());
    m_data1.setRecordSource(store::Query::wholeTable(store::bookTable()));

    connect(m_ui->Text6, &QLineEdit::textChanged, this, &book_out::onText6Changed);
    connect(m_ui->Command1, &QPushButton::clicked, this, &book_out::onCommand1Clicked);
    connect(m_ui->Command2, &QPushButton::clicked, this, &book_out::onCommand2Clicked);

    // The load step, at start-up and when the dialog is made again after a close: the lending
    // date shown is the date of that moment, not of the opening.
    m_ui->Text5->setText(store::displayDate(platform::today().date()));
    m_ui->Text1->setFocus();
}

book_out::~book_out() = default;

void book_out::onText6Changed(const QString& text)
{
    // The due date always counts from today, whatever the lending-date box says.
    const QString days = platform::trimmed(text);
    if (days.isEmpty()) {
        m_ui->Text7->clear();
        return;
    }
    if (const auto number = platform::toNumber(days)) {
        if (const auto due = platform::addDays(platform::today(), *number)) {
            m_ui->Text7->setText(store::displayText(*due));
            return;
        }
    }
    platform::message(QStringLiteral("你找死啊！请输入数字！"), platform::Buttons::Ok, platform::Icon::Warning,
                      QStringLiteral("警告"));
    // Emptying the box runs this step again, which empties the due date.
    m_ui->Text6->clear();
    m_ui->Text6->setFocus();
}

void book_out::onCommand1Clicked()
{
    // The error path: the box, then the four boxes of the loan emptied.
    if (!desk::attempt([&] { lend(); }, {.lead = QStringLiteral("输入格式错误！")})) {
        m_ui->Text1->clear();
        m_ui->Text2->clear();
        m_ui->Text3->clear();
        m_ui->Text4->clear();
        m_ui->Text1->setFocus();
    }
}

void book_out::lend()
{
    m_data1.setDatabaseName(store::bookDatabasePath());
    const QString number = platform::trimmed(m_ui->Text1->text());

    // A box of spaces counts as filled.
    if (m_ui->Text1->text().isEmpty() || m_ui->Text2->text().isEmpty() || m_ui->Text3->text().isEmpty() ||
        m_ui->Text6->text().isEmpty()) {
        platform::message(QStringLiteral("资料不全！"), platform::Buttons::Ok, platform::Icon::None,
                          QStringLiteral("提示"));
        return;
    }

    m_data1.setRecordSource(store::Query::oneBook(number));
    m_data1.refresh();
    if (m_data1.recordCount() == 0) {
        platform::message(QStringLiteral("无这本书！"), platform::Buttons::Ok, platform::Icon::Warning,
                          QStringLiteral("提示"));
        m_ui->Text1->clear();
        m_ui->Text1->setFocus();
        return;
    }

    // A book is lent when its member number is neither Null nor the empty text.
    const QVariant member = m_data1.field(store::book::MemberNumber);
    if (member.isValid() && !member.toString().isEmpty()) {
        platform::message(QStringLiteral("此书已借出，请另选一本！"), platform::Buttons::Ok, platform::Icon::Warning,
                          QStringLiteral("提示"));
        m_ui->Text1->clear();
        m_ui->Text1->setFocus();
        return;
    }

    // The two dates go in as the boxes' texts; the store reads them as dates or refuses them.
    m_data1.edit();
    m_data1.setField(store::book::Number, platform::trimmed(m_ui->Text1->text()));
    m_data1.setField(store::book::MemberNumber, platform::trimmed(m_ui->Text2->text()));
    m_data1.setField(store::book::MemberName, platform::trimmed(m_ui->Text3->text()));
    m_data1.setField(store::book::DueOn, platform::trimmed(m_ui->Text7->text()));
    m_data1.setField(store::book::Contact, platform::trimmed(m_ui->Text4->text()));
    m_data1.setField(store::book::LentOn, platform::trimmed(m_ui->Text5->text()));

    m_ui->Text1->clear();
    m_ui->Text2->clear();
    m_ui->Text3->clear();
    m_ui->Text4->clear();

    m_data1.update();
    if (m_bookList)
        m_bookList->refresh();
}

void book_out::onCommand2Clicked()
{
    closeFromButton();
}
