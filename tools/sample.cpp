// SPDX-License-Identifier: GPL-3.0-or-later

#include "sample.h"

#include "store/dates.h"
#include "store/schema.h"

#include <QHash>
#include <QStringList>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

// Fills a new store file through a BulkInserter, either with a small hand-placed sample or with
// any number of generated records. The two sample writers pair a title list with a map from
// zero-based record index to Loan, send each record through addRecord, then have addPastYear add
// closed loans under the same numbers. The synthetic writer bypasses those helpers and reuses one
// row and cached texts across its loop. Rows are handed over as string views, so the strings
// behind them must live until the insert call returns. Every date is an offset from the caller's
// today.
struct Loan {
    QString memberNumber;
    QString memberName;
    QString contact;
    int lentDaysAgo;
    double dueInDays; // from today, may carry a time of day
    QString overdueFlag;
};

// Each entry is number, name and contact split by '|'. The code reads parts 0 to 2 without a
// check, so an entry needs both separators and no '|' inside a field.
const QStringList kMembers = {
    QStringLiteral("M1001|王小明|138 0013 4521"), QStringLiteral("M1002|李华|139 1020 7788"),
    QStringLiteral("M1003|张伟|021-6543 2109"),   QStringLiteral("M1004|刘洋|wang.liu@example.cn"),
    QStringLiteral("M1005|陈静|186 2233 9087"),   QStringLiteral("M1006|杨帆|137 6655 1203"),
    QStringLiteral("M1007|赵磊|010-8261 3344"),   QStringLiteral("M1008|黄丽|135 7788 0012"),
    QStringLiteral("M1009|周杰|159 0101 2323"),   QStringLiteral("M1010|吴芳|133 4455 6677"),
};

// The index wraps round the member list, so 10 gives the first member again. Without a flag the
// overdue column of the record stays Null.
Loan member(int index, int lentDaysAgo, double dueInDays, const QString& flag = QString())
{
    const QStringList parts = kMembers[index % kMembers.size()].split(QLatin1Char('|'));
    return {parts[0], parts[1], parts[2], lentDaysAgo, dueInDays, flag};
}

// One record into the new file: its number and name, and the loan when it is lent. Values are
// stored as the desk stores them (dates in the stored form); a value not given is Null.
void addRecord(store::BulkInserter& file, const store::TableDescriptor& table, const QString& number,
               const QString& name, const Loan* loan, const QDateTime& today)
{
    // One slot per column, all absent at first; whatever is not set below goes out as Null. Slots
    // 0 and 1 are the record's number and name in both tables.
    std::vector<std::optional<std::string>> values(size_t(table.columnCount()));
    const auto put = [&](const QString& column, const QString& value) {
        // The index is used unchecked, so the table must have the named column.
        values[size_t(table.columnIndex(column))] = value.toStdString();
    };
    values[0] = number.toStdString();
    values[1] = name.toStdString();
    if (loan) {
        put(store::kMemberNumber, loan->memberNumber);
        put(store::kMemberName, loan->memberName);
        put(store::kContact, loan->contact);
        put(store::kLentOn, store::toStorageText(today.addDays(-loan->lentDaysAgo)));
        // Seconds rather than days keep the fraction: -0.5 becomes -43200, which is noon yesterday
        // when today is a midnight.
        put(store::kDueOn, store::toStorageText(today.addSecs(qint64(loan->dueInDays * 86400))));
        if (!loan->overdueFlag.isEmpty())
            put(store::kOverdue, loan->overdueFlag);
    }
    // The views point into values, which must not change until add returns. An absent value gives
    // a view with a null data pointer, while a present but empty string gives a non-null pointer
    // with size zero, so the two remain distinguishable.
    std::vector<std::string_view> row;
    for (const auto& value : values)
        row.push_back(value ? std::string_view(*value) : std::string_view());
    file.add(row.data());
}

// A year of loans that came back, for the history and its figures: a few each week, the first
// twenty records lent more often the lower their place (the last ten never), by the ten members in
// turn; shift makes the two files' years differ.
void addPastYear(store::BulkInserter& file, const QStringList& numbers, const QStringList& titles,
                 const QDateTime& today, int shift)
{
    // Counting down from 52 writes the oldest loans first. With at most five loans a week, each
    // lent a day after the one before, the weeks do not overlap.
    for (int week = 52; week >= 1; --week) {
        // Gives 2 to 5 loans. Week 52 has 364 % 4 = 0, so 2 loans with shift 0, but 367 % 4 = 3,
        // so 5 with shift 3.
        const int loansThisWeek = 2 + (week * 7 + shift) % 4;
        for (int k = 0; k < loansThisWeek; ++k) {
            // Evaluated left to right: a place from 0 to 19 is multiplied by 1 to 20, then divided
            // by 21, which pulls results towards 0. Week 52, k 0, shift 0 gives 16 * 17 / 21 = 12.
            // The largest result is 19 * 20 / 21 = 18, so both lists need at least 19 entries.
            const int item = (week * 13 + k * 7 + shift) % 20 * ((week * 3 + k * 5) % 20 + 1) / 21;
            const QStringList parts = kMembers[(week + k + shift) % kMembers.size()].split(QLatin1Char('|'));
            const QDateTime lent = today.addDays(-week * 7 - 14 + k);
            const QDateTime due = lent.addDays(14);
            // Back after 4 to 15 days plus 10 to 17 hours, so some loans return after their 14
            // days. The latest lending is 17 days before today, which keeps every return in the
            // past.
            const QDateTime back = lent.addDays(4 + (week + k) % 12).addSecs(3600 * (10 + (k * 3 + week) % 8));
            // These arrays own the UTF-8 bytes that the views below point to, so they must outlive
            // addClosedLoan. The order is positional: record number, title, member number, name,
            // contact, lent, due, back.
            const std::array<QByteArray, 8> texts{numbers[item].toUtf8(),
                                                  titles[item].toUtf8(),
                                                  parts[0].toUtf8(),
                                                  parts[1].toUtf8(),
                                                  parts[2].toUtf8(),
                                                  store::toStorageText(lent).toUtf8(),
                                                  store::toStorageText(due).toUtf8(),
                                                  store::toStorageText(back).toUtf8()};
            std::array<std::string_view, 8> values;
            for (size_t i = 0; i < texts.size(); ++i)
                values[i] = std::string_view(texts[i].constData(), size_t(texts[i].size()));
            file.addClosedLoan(values);
        }
    }
}

} // namespace

void writeSampleCds(store::BulkInserter& file, const QDateTime& today)
{
    const QStringList titles = {
        // clang-format off
        QStringLiteral("梁祝小提琴协奏曲"), QStringLiteral("黄河大合唱"),     QStringLiteral("二泉映月"),
        QStringLiteral("春江花月夜"),       QStringLiteral("十面埋伏"),       QStringLiteral("高山流水"),
        QStringLiteral("渔舟唱晚"),         QStringLiteral("茉莉花"),         QStringLiteral("彩云追月"),
        QStringLiteral("平湖秋月"),         QStringLiteral("贝多芬第九交响曲"), QStringLiteral("莫扎特钢琴协奏曲"),
        QStringLiteral("天鹅湖"),           QStringLiteral("蓝色多瑙河"),     QStringLiteral("四季"),
        QStringLiteral("卡门"),             QStringLiteral("图兰朵"),         QStringLiteral("英语听力训练（一）"),
        QStringLiteral("英语听力训练（二）"), QStringLiteral("围棋入门讲座"),   QStringLiteral("太极拳教学"),
        QStringLiteral("京剧名段选"),       QStringLiteral("黄梅戏精选"),     QStringLiteral("古琴曲集"),
        QStringLiteral("民乐合奏精选"),     QStringLiteral("邓丽君金曲"),     QStringLiteral("罗大佑作品集"),
        QStringLiteral("Jazz Classics"),    QStringLiteral("儿童歌曲100首"),  QStringLiteral("自然之声：森林"),
        // clang-format on
    };
    // Loans by record: due later, due today, overdue (one due yesterday at noon), one CD lent
    // with an empty member number, one already flagged at an earlier start.
    QHash<int, Loan> loans;
    // Keys are zero-based places in titles, so key 1 is the record numbered CD002.
    loans.insert(1, member(0, 3, 4));
    loans.insert(3, member(1, 1, 13.5));
    loans.insert(5, member(2, 10, 0));
    loans.insert(6, member(3, 7, 0.5));
    loans.insert(8, member(4, 20, -6));
    loans.insert(10, member(5, 8, -0.5));
    loans.insert(12, member(6, 30, -15, QStringLiteral("是")));
    loans.insert(15, member(7, 2, 5));
    loans.insert(18, member(8, 14, -2));
    Loan emptyMember = member(9, 1, 6);
    emptyMember.memberNumber = QString(QLatin1String(""));
    loans.insert(21, emptyMember);
    // The second loan of the member who also has record 3, so one member holds two CDs at once.
    loans.insert(25, member(1, 4, 3));

    for (int i = 0; i < titles.size(); ++i) {
        const QString number = QStringLiteral("CD%1").arg(i + 1, 3, 10, QLatin1Char('0'));
        const auto it = loans.constFind(i);
        // The pointer goes into the hash, which must not be modified during this loop; nullptr
        // marks a record that is not lent.
        addRecord(file, store::cdTable(), number, titles[i], it != loans.constEnd() ? &*it : nullptr, today);
    }
    // Same format and order as the records above, because addPastYear takes number and title by
    // one shared index.
    QStringList numbers;
    for (int i = 0; i < titles.size(); ++i)
        numbers << QStringLiteral("CD%1").arg(i + 1, 3, 10, QLatin1Char('0'));
    addPastYear(file, numbers, titles, today, 0);
}

void writeSampleBooks(store::BulkInserter& file, const QDateTime& today)
{
    // 红楼梦 stands at places 0 and 26, giving two records with one title but different numbers,
    // TS-0001 and TS-0027.
    const QStringList titles = {
        // clang-format off
        QStringLiteral("红楼梦"),     QStringLiteral("西游记"),       QStringLiteral("水浒传"),
        QStringLiteral("三国演义"),   QStringLiteral("围城"),         QStringLiteral("骆驼祥子"),
        QStringLiteral("边城"),       QStringLiteral("呐喊"),         QStringLiteral("家"),
        QStringLiteral("活着"),       QStringLiteral("平凡的世界"),   QStringLiteral("茶馆"),
        QStringLiteral("雷雨"),       QStringLiteral("白鹿原"),       QStringLiteral("倾城之恋"),
        QStringLiteral("朝花夕拾"),   QStringLiteral("子夜"),         QStringLiteral("四世同堂"),
        QStringLiteral("追风筝的人"), QStringLiteral("百年孤独"),     QStringLiteral("简·爱"),
        QStringLiteral("傲慢与偏见"), QStringLiteral("老人与海"),     QStringLiteral("小王子"),
        QStringLiteral("时间简史"),   QStringLiteral("万历十五年"),   QStringLiteral("红楼梦"),
        QStringLiteral("The Little Prince"), QStringLiteral("C程序设计语言"), QStringLiteral("数据库系统概论"),
        // clang-format on
    };
    QHash<int, Loan> loans;
    loans.insert(0, member(0, 5, 9));
    loans.insert(2, member(1, 12, 0));
    loans.insert(4, member(2, 9, -1.5));
    loans.insert(7, member(3, 21, -7));
    loans.insert(9, member(4, 3, 11));
    loans.insert(11, member(5, 16, -3));
    loans.insert(12, member(6, 2, 0.75));
    loans.insert(16, member(7, 40, -20, QStringLiteral("是")));
    loans.insert(19, member(8, 1, 29));
    loans.insert(23, member(9, 6, -0.5));
    // Not yet due but with a flag text, so its overdue column holds a value instead of Null.
    loans.insert(27, member(2, 4, 2, QStringLiteral("否")));

    for (int i = 0; i < titles.size(); ++i) {
        // Records 11 and 12 share a number: a slip of the catalogue that the desk must live with.
        const int numberIndex = i == 12 ? 11 : i;
        // Places 11 and 12 both become TS-0012 and TS-0013 is never used. Both records are lent,
        // to different members, so the number alone does not identify a loan.
        const QString number = QStringLiteral("TS-%1").arg(numberIndex + 1, 4, 10, QLatin1Char('0'));
        const auto it = loans.constFind(i);
        addRecord(file, store::bookTable(), number, titles[i], it != loans.constEnd() ? &*it : nullptr, today);
    }
    QStringList numbers;
    // Must repeat the exception for place 12, or the history would name a number that no record
    // has.
    for (int i = 0; i < titles.size(); ++i)
        numbers << QStringLiteral("TS-%1").arg((i == 12 ? 11 : i) + 1, 4, 10, QLatin1Char('0'));
    addPastYear(file, numbers, titles, today, 3);
}

void writeSyntheticRecords(store::BulkInserter& file, const store::TableDescriptor& table, const QDateTime& today,
                           qint64 count)
{
    // Compares addresses, not contents: a copy of the CD descriptor would be treated as the book
    // table.
    const bool cds = &table == &store::cdTable();
    const std::vector<std::string> bases =
        cds ? std::vector<std::string>{"天鹅湖", "梁祝", "二泉映月", "Jazz Night", "英语听力", "古琴"}
            : std::vector<std::string>{"红楼梦", "围城", "活着", "The Hobbit", "时间简史", "边城"};
    const char prefix = cds ? 'C' : 'B';
    const int dueColumn = table.columnIndex(store::kDueOn);
    const int contactColumn = table.columnIndex(store::kContact);
    const int lentColumn = table.columnIndex(store::kLentOn);
    const int memberNumberColumn = table.columnIndex(store::kMemberNumber);
    const int memberNameColumn = table.columnIndex(store::kMemberName);

    // The members as UTF-8, and the few dates used, made once: local date arithmetic asks the
    // time zone each time.
    struct Member {
        std::string number;
        std::string name;
        std::string contact;
    };
    std::vector<Member> members;
    for (const QString& line : kMembers) {
        const QStringList parts = line.split(QLatin1Char('|'));
        members.push_back({parts[0].toStdString(), parts[1].toStdString(), parts[2].toStdString()});
    }
    // The rows keep views of these texts, which works because map nodes stay in place as others
    // are added. At most twelve dates arise: one lending date, seven overdue and four later ones.
    std::map<qint64, std::string> dates;
    const auto dateText = [&](qint64 seconds) -> const std::string& {
        auto it = dates.find(seconds);
        if (it == dates.end())
            it = dates.emplace(seconds, store::toStorageText(today.addSecs(seconds)).toStdString()).first;
        return it->second;
    };

    qint64 group = 0;
    // Starting at 1 gives group 0 a single record. After that group g has g % 100 + 1 records:
    // group 1 has 2, group 99 has 100, group 100 has 1 again.
    qint64 leftInGroup = 1;
    std::vector<std::string_view> row(size_t(table.columnCount()));
    char number[32];
    std::string name;
    std::string memberNumber;
    for (qint64 i = 0; i < count; ++i) {
        // Names repeat in runs of 1 to 100 records.
        if (--leftInGroup < 0) {
            ++group;
            leftInGroup = group % 100;
        }
        // The row is reused, so without this a record that is not lent would carry the loan
        // columns of the one before.
        std::fill(row.begin(), row.end(), std::string_view());
        // Pads to at least seven digits, as in C0000001, and grows beyond that; the buffer has
        // room for any positive 64-bit value.
        const int numberLength =
            std::snprintf(number, sizeof number, "%c%07lld", prefix, static_cast<long long>(i + 1));
        row[0] = std::string_view(number, size_t(numberLength));
        // The group number makes the name unique to its group: group 7 takes base 7 % 6 = 1 and
        // becomes 围城7 for books. The view is taken after the assignment, which may move the text.
        name = bases[size_t(group % qint64(bases.size()))] + std::to_string(group);
        row[1] = name;
        // 30% lent, a third of those overdue.
        const int kind = int(i % 10);
        if (kind < 3) {
            const Member& member = members[size_t(i % qint64(members.size()))];
            // Overdue by 3 to 9 days, so still after the lending 10 days ago; otherwise due in 2,
            // 3, 12 or 13 days. Record i = 10 gives -3 - 3 = -6, and i = 11 gives 1 + 11 = 12.
            const double dueInDays = kind == 0 ? -3 - double(i % 7) : 1 + double(i % 20);
            memberNumber = member.number;
            // The suffix spreads the loans over up to 1500 member numbers, though only the first
            // three members' names and contacts occur: i = 10 gives M100110.
            memberNumber += std::to_string(i % 5000);
            row[size_t(memberNumberColumn)] = memberNumber;
            row[size_t(memberNameColumn)] = member.name;
            row[size_t(lentColumn)] = dateText(-10 * 86400);
            row[size_t(contactColumn)] = member.contact;
            row[size_t(dueColumn)] = dateText(qint64(dueInDays * 86400));
        }
        file.add(row.data());
    }
}
