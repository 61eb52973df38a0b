// SPDX-License-Identifier: GPL-3.0-or-later

#include "book_record.h"

#include "desk/failure.h"
#include "platform/messageboxes.h"
#include "platform/pictures.h"
#include "platform/text.h"
#include "store/paths.h"
#include "ui_book_record.h"

#include <QButtonGroup>

namespace {

// The two options sit in different frames, so the dialog keeps them exclusive itself. Each has
// an exclusive group of its own, so that a selected option stays selected when clicked again;
// clearing one from here runs no click step.
void clearOption(QRadioButton* option)
{
    QButtonGroup* group = option->group();
    group->setExclusive(false);
    option->setChecked(false);
    group->setExclusive(true);
}

} // namespace

book_record::book_record(platform::HandOff* handOff, store::DataControl* bookList, QWidget* parent)
    : platform::DeskDialog(handOff, parent), m_ui(std::make_unique<Ui::book_record>()), m_bookList(bookList)
{
    m_ui->setupUi(this);
    setTwipsGeometry(4680, 4485);
    setTwipsPlace(5535, 2895);
    for (QLabel* label : {m_ui->Label1, m_ui->Label2, m_ui->Label3})
        label->adjustSize();
    for (QPushButton* button : {m_ui->Command1, m_ui->Command2, m_ui->Command3, m_ui->Command4})
        button->setCursor(platform::deskCursor());
    m_data1.setRecordSource(store::Query::wholeTable(store::bookTable()));
    m_ui->Data1->setCaption(QStringLiteral("Data1"));
    m_ui->Data1->setDataControl(&m_data1);
    for (QRadioButton* option : {m_ui->Option1, m_ui->Option2})
        (new QButtonGroup(this))->addButton(option);

    // An option's step runs when it becomes selected: by a click, the keyboard or a screen
    // reader's "toggle" (which emits no clicked). Clicked again while selected it changes
    // nothing, so a click there has nothing to run; cleared from here, the step does nothing.
    connect(m_ui->Option1, &QRadioButton::toggled, this, &book_record::onOption1Clicked);
    connect(m_ui->Option2, &QRadioButton::toggled, this, &book_record::onOption2Clicked);
    connect(m_ui->Command1, &QPushButton::clicked, this, &book_record::onCommand1Clicked);
    connect(m_ui->Command2, &QPushButton::clicked, this, &book_record::onCommand2Clicked);
    connect(m_ui->Command3, &QPushButton::clicked, this, &book_record::onCommand3Clicked);
    connect(m_ui->Command4, &QPushButton::clicked, this, &book_record::onCommand4Clicked);

    // The load step, at start-up and when the dialog is made again after a close: the commands
    // wait for an option.
    m_ui->Command4->setEnabled(false);
    m_ui->Command2->setEnabled(false);
    m_ui->Command3->setEnabled(false);
    m_ui->Command1->setFocus();
}

book_record::~book_record() = default;

void book_record::onOption1Clicked()
{
    if (!m_ui->Option1->isChecked())
        return;
    m_ui->Command2->setEnabled(true);
    m_ui->Command3->setEnabled(true);
    clearOption(m_ui->Option2);
    m_ui->Command4->setEnabled(false);
}

void book_record::onOption2Clicked()
{
    if (!m_ui->Option2->isChecked())
        return;
    m_ui->Command4->setEnabled(true);
    clearOption(m_ui->Option1);
    m_ui->Command2->setEnabled(false);
    m_ui->Command3->setEnabled(false);
}

void book_record::onCommand3Clicked()
{
    // Clears the delete frame; the delete buttons stay usable.
    m_ui->Text1->clear();
    clearOption(m_ui->Option1);
}

void book_record::onCommand2Clicked()
{
    // The error path: the box, then the number emptied.
    if (!desk::attempt([&] { deleteBook(); })) {
        m_ui->Text1->clear();
        m_ui->Text1->setFocus();
    }
}

void book_record::deleteBook()
{
    m_data1.setDatabaseName(store::bookDatabasePath());
    m_data1.setRecordSource(store::Query::oneBook(platform::trimmed(m_ui->Text1->text())));
    m_data1.refresh();
    if (m_data1.recordCount() == 0) {
        platform::message(QStringLiteral("没有此记录！"), platform::Buttons::Ok, platform::Icon::None, QString());
        return;
    }

    // Neither the option nor the loan is asked: a lent book goes with its loan.
    const platform::Answer answer = platform::message(QStringLiteral("确定要删除吗？"), platform::Buttons::OkCancel,
                                                      platform::Icon::Question, QStringLiteral("提示"));
    if (answer == platform::Answer::Ok) {
        m_data1.deleteCurrent();
        m_data1.refresh();
        if (m_bookList)
            m_bookList->refresh();
    }
    m_ui->Text1->clear();
    m_ui->Text1->setFocus();
}

void book_record::onCommand4Clicked()
{
    // A refused add changes nothing and keeps what was typed, so it can be tried again.
    desk::attempt([&] { addBook(); });
}

void book_record::addBook()
{
    // A box of spaces counts as filled.
    if (m_ui->Text2->text().isEmpty() || m_ui->Text3->text().isEmpty()) {
        platform::message(QStringLiteral("资料不完全，请重输！"), platform::Buttons::Ok, platform::Icon::None,
                          QString());
        return;
    }

    m_data1.setDatabaseName(store::bookDatabasePath());
    const QString number = platform::trimmed(m_ui->Text2->text());
    m_data1.setRecordSource(store::Query::oneBook(number));
    m_data1.refresh();
    if (m_data1.recordCount() > 0) {
        platform::message(QStringLiteral("图书编号不能重复！"), platform::Buttons::Ok, platform::Icon::None, QString());
        m_ui->Text2->clear();
        m_ui->Text2->setFocus();
        return;
    }

    const platform::Answer answer = platform::message(QStringLiteral("确定要添加吗？"), platform::Buttons::OkCancel,
                                                      platform::Icon::Question, QStringLiteral("提示"));
    if (answer == platform::Answer::Ok) {
        m_data1.addNew();
        m_data1.setField(store::book::Number, number);
        m_data1.setField(store::book::Name, platform::trimmed(m_ui->Text3->text()));
        m_data1.update();
        m_data1.refresh();
        // The list shows the new book before the operator is told it was added.
        if (m_bookList)
            m_bookList->refresh();
        platform::message(QStringLiteral("记录已添加！"), platform::Buttons::Ok, platform::Icon::None, QString());
    }
    m_ui->Text2->clear();
    m_ui->Text3->clear();
}

void book_record::onCommand1Clicked()
{
    closeFromButton();
}
