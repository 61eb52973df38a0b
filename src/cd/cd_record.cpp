// SPDX-License-Identifier: GPL-3.0-or-later

#include "cd_record.h"

#include "autosize.h"
#include "desk/failure.h"
#include "platform/messageboxes.h"
#include "platform/text.h"
#include "store/paths.h"
#include "store/tables.h"
#include "ui_cd_record.h"

#include <QButtonGroup>

namespace {

const QString kVerification = QStringLiteral("验证");

} // namespace

cd_record::cd_record(platform::HandOff* handOff, store::DataControl* cdList, QWidget* parent)
    : platform::DeskDialog(handOff, parent), m_ui(std::make_unique<Ui::cd_record>()), m_cdList(cdList)
{
    m_ui->setupUi(this);
    setTwipsGeometry(4770, 5085);
    setTwipsPlace(5160, 3435);

    for (QLabel* label : {m_ui->Label1, m_ui->Label2, m_ui->Label3})
        cdform::fitToText(label);
    // The only option of its frame: the operator cannot clear it once selected (a lone
    // auto-exclusive radio button alone could be clicked off again); only the reset does.
    m_option1Group = new QButtonGroup(this);
    m_option1Group->addButton(m_ui->Option1);

    connect(m_ui->Command1, &QPushButton::clicked, this, &cd_record::onCommand1Clicked);
    connect(m_ui->Command2, &QPushButton::clicked, this, &cd_record::onCommand2Clicked);
    connect(m_ui->Command3, &QPushButton::clicked, this, &cd_record::onCommand3Clicked);
    connect(m_ui->Command4, &QPushButton::clicked, this, &cd_record::onCommand4Clicked);

    // The load step: Data1 gets its database at every opening and opens the whole table.
    m_data1.setDatabaseName(store::cdDatabasePath());
    m_data1.setRecordSource(store::Query::wholeTable(store::cdTable()));
    // Should the table not open, the dialog opens all the same; the next add tries it again.
    desk::attempt([&] { openForAdding(); });
}

cd_record::~cd_record() = default;

void cd_record::openForAdding()
{
    m_data1.refresh();
}

void cd_record::refreshCdList()
{
    if (m_cdList)
        desk::attempt([&] { m_cdList->refresh(); });
}

void cd_record::onCommand1Clicked()
{
    const bool lookedUp = desk::attempt([&] {
        // The lookup runs at every press, whether or not the option is selected.
        m_data2.setDatabaseName(store::cdDatabasePath());
        m_data2.setRecordSource(store::Query::oneCd(platform::trimmed(m_ui->Text1->text())));
        m_data2.refresh();

        // Only with the option selected is anything shown or deleted.
        if (m_ui->Option1->isChecked()) {
            if (m_data2.recordCount() == 0) {
                platform::message(QStringLiteral("没有该光盘！！"));
            } else if (platform::message(QStringLiteral("确定要删除吗？"), platform::Buttons::YesNo,
                                         platform::Icon::Question, kVerification) == platform::Answer::Yes) {
                // The first record of the result, lent or not.
                m_data2.deleteCurrent();
            }
        }
    });
    // Should it fail, nothing was deleted; the number stays in its box for another try.
    if (!lookedUp)
        return;

    // Whatever the lookup found: the CD list re-read, the number cleared; the option keeps its state.
    refreshCdList();
    m_ui->Text1->clear();
}

void cd_record::onCommand2Clicked()
{
    const bool asked = desk::attempt([&] {
        // The table could not be opened when the dialog loaded: try it again now.
        if (!m_data1.isOpen())
            openForAdding();

        // The new record is staged before the question; nothing is checked.
        m_data1.addNew();
        m_data1.setField(store::kCdNumber, platform::trimmed(m_ui->Text2->text()));
        m_data1.setField(store::kCdName, platform::trimmed(m_ui->Text3->text()));

        // Saved on Yes, otherwise discarded: no staged record outlives the press.
        if (platform::message(QStringLiteral("确定要添加吗？"), platform::Buttons::YesNo, platform::Icon::Question,
                              kVerification) == platform::Answer::Yes)
            m_data1.update();
        else
            m_data1.cancelUpdate();
    });
    if (!asked) {
        // The table is unchanged; what the operator typed stays for another try.
        m_data1.cancelUpdate();
        return;
    }

    // Saved or not: the boxes cleared, the CD list re-read.
    m_ui->Text2->clear();
    m_ui->Text3->clear();
    refreshCdList();
}

void cd_record::onCommand3Clicked()
{
    m_ui->Text1->clear();
    m_ui->Text2->clear();
    m_option1Group->setExclusive(false);
    m_ui->Option1->setChecked(false);
    m_option1Group->setExclusive(true);
}

void cd_record::onCommand4Clicked()
{
    closeFromButton();
}
