// SPDX-License-Identifier: GPL-3.0-or-later

#include "cd_in.h"

#include "autosize.h"
#include "desk/failure.h"
#include "platform/messageboxes.h"
#include "platform/text.h"
#include "store/paths.h"
#include "store/tables.h"
#include "ui_cd_in.h"

#include <QButtonGroup>

cd_in::cd_in(platform::HandOff* handOff, store::DataControl* cdList, QWidget* parent)
    : platform::DeskDialog(handOff, parent), m_ui(std::make_unique<Ui::cd_in>()), m_cdList(cdList)
{
    m_ui->setupUi(this);
    setTwipsGeometry(3960, 4320);
    setTwipsPlace(4245, 2895);

    m_ui->Label2->setStyleSheet(QStringLiteral("color: #FFFFC0;"));
    for (QLabel* label : {m_ui->Label1, m_ui->Label2})
        cdform::fitToText(label);
    // The only option of its frame: once selected, the operator cannot clear it. A lone
    // auto-exclusive radio button alone could be clicked off again.
    (new QButtonGroup(this))->addButton(m_ui->Option1);

    connect(m_ui->Command2, &QPushButton::clicked, this, &cd_in::onCommand2Clicked);
    connect(m_ui->Command1, &QPushButton::clicked, this, &cd_in::onCommand1Clicked);
}

cd_in::~cd_in() = default;

void cd_in::onCommand2Clicked()
{
    // At every press, before anything else: the whole CD table.
    const bool opened = desk::attempt([&] {
        m_data1.setDatabaseName(store::cdDatabasePath());
        m_data1.setRecordSource(store::Query::wholeTable(store::cdTable()));
        m_data1.refresh();
    });
    // The option is read only now.
    if (!opened || !m_ui->Option1->isChecked())
        return;

    const bool lookedUp = desk::attempt([&] {
        // The number as typed, without the spaces around it.
        m_data1.setRecordSource(store::Query::oneCd(platform::trimmed(m_ui->Text1->text())));
        m_data1.refresh();

        if (m_data1.recordCount() == 0) {
            platform::message(QStringLiteral("没有该光盘号！！"));
        } else if (platform::message(QStringLiteral("现在归还吗？"), platform::Buttons::YesNo, platform::Icon::None,
                                     QStringLiteral("验证")) == platform::Answer::Yes) {
            // Every loan column of the first record, the overdue flag included, back to Null.
            m_data1.edit();
            for (int position = store::cd::MemberNumber; position <= store::cd::Overdue; ++position)
                m_data1.setField(position, QVariant());
            m_data1.update();
        }
    });
    if (!lookedUp) {
        // Nothing was saved; the number stays in its box for another try.
        m_data1.cancelUpdate();
        return;
    }

    // Whenever the CD was looked up, returned or not: the box cleared, the CD list re-read.
    m_ui->Text1->clear();
    if (m_cdList)
        desk::attempt([&] { m_cdList->refresh(); });
}

void cd_in::onCommand1Clicked()
{
    closeFromButton();
}
