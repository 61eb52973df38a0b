// SPDX-License-Identifier: GPL-3.0-or-later

#include "holdtexts.h"

#include "csv.h"
#include "reminder.h"
#include "reporttexts.h"
#include "savedfile.h"
#include "store/dates.h"

#include <QHash>

namespace report {

namespace {

QString dateText(const QDate& day, DateForm form)
{
    return form == DateForm::Csv ? day.toString(Qt::ISODate) : store::displayDate(day);
}

QString dateText(const QVariant& value, DateForm form)
{
    // A value that is not a date and time, such as a plain text, is given as it stands in both
    // forms.
    if (value.typeId() != QMetaType::QDateTime)
        return value.toString();
    const QDateTime date = value.toDateTime();
    if (form == DateForm::Shown)
        return store::displayText(date);
    // Midnight is taken as a date without a time and written as the date alone; a value at 18:30
    // gets " 18:30:00" after its date.
    return date.time() == QTime(0, 0) ? date.date().toString(Qt::ISODate)
                                      : date.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

} // namespace

// The cells must stay in the order of holdHeaders, which heads them in the CSV. The place in the
// queue has no column here, and an invalid date gives an empty cell.
QStringList holdCsvCells(const store::Hold& hold)
{
    return {kindName(hold.key.book),
            hold.number,
            hold.title,
            hold.memberNumber,
            hold.memberName,
            hold.contact,
            hold.placedOn.isValid() ? hold.placedOn.toString(Qt::ISODate) : QString(),
            holdState(hold, DateForm::Csv)};
}

QStringList holdHeaders()
{
    return {QStringLiteral("类别"),   QStringLiteral("编号"),     QStringLiteral("名称"),     QStringLiteral("会员号"),
            QStringLiteral("借用人"), QStringLiteral("联系方式"), QStringLiteral("预约日期"), QStringLiteral("状态")};
}

QStringList holdGridHeaders()
{
    QStringList headers = holdHeaders();
    // Inserted at index 3, between name and member number, the heading makes nine columns in the
    // order of HoldColumn. The model casts a column index straight to that enum, so headings and
    // enum have to change together.
    headers.insert(int(HoldColumn::Place), QStringLiteral("顺序"));
    return headers;
}

// The form changes only how dates are written; the wording is the same on screen and in the CSV. A
// loan without a valid date drops the brackets altogether.
QString holdState(const store::Hold& hold, DateForm form)
{
    switch (hold.state) {
    case store::HoldState::OnLoan:
        return hold.dueOn.isValid() ? QStringLiteral("借出中（归还日期 %1）").arg(dateText(hold.dueOn, form))
                                    : QStringLiteral("借出中");
    case store::HoldState::Ready:
        return QStringLiteral("在库，可以通知");
    case store::HoldState::Waiting:
        return QStringLiteral("在库，排在第 %1 位").arg(hold.place);
    case store::HoldState::Notified:
        return QStringLiteral("已通知（%1）").arg(dateText(hold.notifiedOn, form));
    case store::HoldState::Lent:
        return hold.lentAt.isValid() ? QStringLiteral("已借给预约人（%1）").arg(dateText(hold.lentAt.date(), form))
                                     : QStringLiteral("已借给预约人");
    case store::HoldState::NoItem:
        return QStringLiteral("目录中已没有这件物品");
    }
    return QString();
}

QString holdCell(const store::Hold& hold, HoldColumn column)
{
    switch (column) {
    case HoldColumn::Kind:
        return kindName(hold.key.book);
    case HoldColumn::Number:
        return hold.number;
    case HoldColumn::Title:
        return hold.title;
    case HoldColumn::Place:
        // Place and length of the queue, as "2/3"; blank for a hold that does not wait. Sorting
        // uses the numbers instead, since as text "10/12" would come before "2/12".
        return hold.waiting() ? QStringLiteral("%1/%2").arg(hold.place).arg(hold.queueLength) : QString();
    case HoldColumn::MemberNumber:
        return hold.memberNumber;
    case HoldColumn::MemberName:
        return hold.memberName;
    case HoldColumn::Contact:
        return hold.contact;
    case HoldColumn::PlacedOn:
        return hold.placedOn.isValid() ? store::displayDate(hold.placedOn) : QString();
    case HoldColumn::State:
        // Uses the default form, Shown, so sorting by this column compares the text with its dates
        // as displayed.
        return holdState(hold);
    }
    return QString();
}

qint64 writeHoldsCsv(store::HoldStore& holds, const QString& path)
{
    // The holds are read before the other overload opens its file, so a failed read throws without
    // the path being touched.
    return writeHoldsCsv(holds.holds(), path);
}

qint64 writeHoldsCsv(const std::vector<store::Hold>& holds, const QString& path)
{
    SavedFile file(path);
    QByteArray bytes("\xEF\xBB\xBF");
    bytes += csvRecord(holdHeaders());
    for (const store::Hold& hold : holds)
        bytes += csvRecord(holdCsvCells(hold));
    // The whole text is built in memory first and written in one go; only the commit after it puts
    // the file in place.
    file.write(bytes);
    file.commit();
    // The header is not counted: three holds make four records and give 3.
    return qint64(holds.size());
}

// These names are shown to the user in braces and must match the keys that holdNoticeTexts fills
// in; a field added here needs its value there.
QStringList holdNoticeFields()
{
    return {QStringLiteral("姓名"), QStringLiteral("会员号"), QStringLiteral("联系方式"),
            QStringLiteral("物品"), QStringLiteral("件数"),   QStringLiteral("今天")};
}

QString defaultHoldNoticeTemplate()
{
    // Used while no template is stored and when the user resets it. Once a template is in the
    // settings, a change to this text does not reach that user until a reset.
    return QStringLiteral("{姓名}您好（会员号：{会员号}）：\n"
                          "您预约的以下物品已经归还，可以来借了：\n"
                          "{物品}\n"
                          "请在下次聚会时来借。谢谢！");
}

QString holdNoticeTexts(const QString& noticeTemplate, const std::vector<store::Hold>& holds, const QDate& today)
{
    // QHash keeps no order, so this list remembers the members as they first appear: holds of
    // members 7, 3, 7 give the texts for 7, then 3, the first listing two items.
    QStringList members;
    QHash<QString, std::vector<const store::Hold*>> byMember;
    for (const store::Hold& hold : holds) {
        if (!byMember.contains(hold.memberNumber))
            members << hold.memberNumber;
        // The pointers refer into the caller's vector, which stays unchanged for the whole call;
        // nothing keeps them afterwards.
        byMember[hold.memberNumber].push_back(&hold);
    }
    QStringList texts;
    for (const QString& number : std::as_const(members)) {
        const std::vector<const store::Hold*>& own = byMember[number];
        QStringList items;
        // Number, kind and title go in through a single arg call, so a "%2" inside a title stays
        // as it is and is not taken for a placeholder. The size before the append plus one numbers
        // the lines from 1.
        for (const store::Hold* hold : own)
            items << QStringLiteral("%1. %2 %3《%4》")
                         .arg(items.size() + 1)
                         .arg(kindName(hold->key.book), hold->number, hold->title);
        // Each member in the list has at least one hold, so front() is valid. Name and contact
        // come from the first of them, even if later holds of the same number differ.
        texts << filledTemplate(noticeTemplate, {{QStringLiteral("姓名"), own.front()->memberName},
                                                 {QStringLiteral("会员号"), number},
                                                 {QStringLiteral("联系方式"), own.front()->contact},
                                                 {QStringLiteral("物品"), items.join(QLatin1Char('\n'))},
                                                 {QStringLiteral("件数"), QString::number(own.size())},
                                                 {QStringLiteral("今天"), store::displayDate(today)}});
    }
    // A blank line parts the members' texts; no holds give an empty string.
    return texts.join(QStringLiteral("\n\n"));
}

} // namespace report
