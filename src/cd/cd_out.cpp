// SPDX-License-Identifier: GPL-3.0-or-later

#include "cd_out.h"

#include "autosize.h"
#include "desk/failure.h"
#include "platform/messageboxes.h"
#include "platform/services.h"
#include "platform/text.h"
#include "store/dates.h"
#include "store/paths.h"
#include "store/tables.h"
#include "ui_cd_out.h"

namespace {

const QString kNotice = QStringLiteral("提示");

} // namespace

cd_out::cd_out(platform::HandOff* handOff, store::DataControl* cdList, QWidget* parent)
    : platform::DeskDialog(handOff, parent), m_ui(std::make_unique<Ui::cd_out>()), m_cdList(cdList)
{
    m_ui->setupUi(this);
    setTwipsGeometry(4230, 4845);
    setTwipsPlace(2970, 2895);

    m_ui->Label7->setStyleSheet(QStringLiteral("color: #FF80FF;"));

    // The load step: the lending date shown is the date of this opening.
    m_ui->Label6->setText(store::displayDate(platform::today().date()));
    for (QLabel* label :
         {m_ui->Label1, m_ui->Label2, m_ui->Label3, m_ui->Label4, m_ui->Label5, m_ui->Label6, m_ui->Label8})
        cdform::fitToText(label);

    connect(m_ui->Command2, &QPushButton::clicked, this, &cd_out::onCommand2Clicked);
    connect(m_ui->Command1, &QPushButton::clicked, this, &cd_out::onCommand1Clicked);
}

cd_out::~cd_out() = default;

void cd_out::onCommand2Clicked()
{
    // The days must be a number.
    const QString days = m_ui->Text5->text();
    if (!platform::isNumeric(days)) {
        platform::message(QStringLiteral("借用天数必须是日期！！"), platform::Buttons::Ok, platform::Icon::None,
                          kNotice);
        return;
    }

    // The due date. A date the store cannot hold is refused before anything is asked.
    const auto due = platform::addDays(platform::today(), *platform::toNumber(platform::trimmed(days)));
    if (!due) {
        platform::message(QStringLiteral("借用天数超出范围：归还日期须在公元100年至9999年之间。"
                                         "光盘没有借出，请改正借用天数。"),
                          platform::Buttons::Ok, platform::Icon::Warning, kNotice);
        return;
    }

    // The dialog's own data control is pointed at the CD database at every such press.
    m_data1.setDatabaseName(store::cdDatabasePath());

    // Without a Yes nothing is looked up, written or cleared.
    if (platform::message(QStringLiteral("真的要借出吗？"), platform::Buttons::YesNo, platform::Icon::None,
                          QStringLiteral("借出验证")) != platform::Answer::Yes)
        return;

    const bool lookedUp = desk::attempt([&] {
        // The number as typed, without the spaces around it.
        m_data1.setRecordSource(store::Query::oneCd(platform::trimmed(m_ui->Text1->text())));
        m_data1.refresh();

        if (m_data1.recordCount() == 0) {
            platform::message(QStringLiteral("没有该书号，请查找！！"));
        } else {
            // The first record of the result; a member number, even an empty one, means lent.
            m_data1.edit();
            if (!m_data1.field(store::kMemberNumber).isValid()) {
                m_data1.setField(store::kMemberName, platform::trimmed(m_ui->Text2->text()));
                m_data1.setField(store::kMemberNumber, platform::trimmed(m_ui->Text3->text()));
                m_data1.setField(store::kContact, platform::trimmed(m_ui->Text4->text()));
                m_data1.setField(store::kLentOn, platform::today());
                m_data1.setField(store::kDueOn, *due);
                m_data1.update();
            } else {
                platform::message(QStringLiteral("该光盘已被借！"), platform::Buttons::Ok, platform::Icon::None,
                                  kNotice);
            }
        }
    });
    if (!lookedUp) {
        // Nothing was saved; what the operator typed stays for another try.
        m_data1.cancelUpdate();
        return;
    }

    // Whenever the CD was looked up, found or not: the boxes cleared, the CD list re-read.
    for (QLineEdit* box : {m_ui->Text1, m_ui->Text2, m_ui->Text3, m_ui->Text4, m_ui->Text5})
        box->clear();
    if (m_cdList)
        desk::attempt([&] { m_cdList->refresh(); });
}

void cd_out::onCommand1Clicked()
{
    closeFromButton();
}
