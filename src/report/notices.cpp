// SPDX-License-Identifier: GPL-3.0-or-later

#include "notices.h"

#include "csv.h"
#include "reminder.h"
#include "reporttexts.h"
#include "savedfile.h"
#include "store/dates.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <QSettings>
#include <QTextLayout>
#include <algorithm>
#include <cmath>
#include <functional>

namespace report {

namespace {

// Makes the notices for members and puts them on paper or into a PDF. notices() gathers each
// member's loans, ready holds and reminder, and printNotices() has NoticeLayout draw them one
// after another, each from a new page. The layout first sets the column widths, then makes items
// of fixed height, divides them into pages and only then draws, because the foot names the number
// of pages. Heights reckoned in that division have to match those drawn. writeNoticesPdf() runs
// the same drawing into a SavedFile.
const QString kClubKey = QStringLiteral("notices/club");
const QString kAddressKey = QStringLiteral("notices/address");
const QString kPaperKey = QStringLiteral("notices/paper");
const QString kTemplateKey = QStringLiteral("reminder/template");

// The columns of a notice's table; the title's takes the room the others leave.
const QStringList kColumns{QStringLiteral("类别"),     QStringLiteral("编号"),     QStringLiteral("名称"),
                           QStringLiteral("借用日期"), QStringLiteral("归还日期"), QStringLiteral("超期天数")};
// Index of the title in kColumns and in loanCells(), which have to keep the same order.
constexpr int kTitleColumn = 2;

QStringList loanCells(const store::Loan& loan)
{
    // A loan not yet overdue leaves the last cell empty rather than showing 0 or a negative
    // number.
    return {kindName(loan.key.book),
            loan.number,
            loan.title,
            store::displayValue(loan.lentOn),
            store::displayValue(loan.dueOn),
            loan.daysOverdue > 0 ? QString::number(loan.daysOverdue) : QString()};
}

QString memberLine(const store::MemberLoans& member)
{
    // Both values go in with one arg() call, so a name that itself holds %2 is left as it is.
    QString line = QStringLiteral("%1（会员号：%2）").arg(member.name, member.number);
    if (!member.contact.isEmpty())
        line += QStringLiteral("    联系方式：%1").arg(member.contact);
    return line;
}

QString holdLine(const store::Hold& hold)
{
    QString line = QStringLiteral("%1 %2《%3》").arg(kindName(hold.key.book), hold.number, hold.title);
    if (hold.placedOn.isValid())
        line += QStringLiteral("，%1预约").arg(store::displayDate(hold.placedOn));
    return line;
}

// The fonts and measures of a page, in the device's pixels.
struct Measures {
    QFont club;
    QFont body;
    QFont bold;
    QFont small;
    double rowHeight = 0;
    double lineHeight = 0;
    double smallLine = 0;
    double clubLine = 0;
    double padding = 0;
    double gap = 0;

    // Measured on the device because points become pixels by its resolution: 10 points are about
    // 42 pixels at 300 dpi and 13 at 96. Row and line heights are more than the font's own height
    // and are rounded up to whole pixels.
    explicit Measures(QPaintDevice& device)
    {
        body = QGuiApplication::font();
        body.setPointSizeF(10);
        bold = body;
        bold.setBold(true);
        small = body;
        small.setPointSizeF(8.5);
        club = body;
        club.setPointSizeF(15);
        club.setBold(true);
        const QFontMetricsF metrics(body, &device);
        lineHeight = std::ceil(metrics.height() * 1.25);
        rowHeight = std::ceil(metrics.height() * 1.5);
        smallLine = std::ceil(QFontMetricsF(small, &device).height() * 1.2);
        clubLine = std::ceil(QFontMetricsF(club, &device).height() * 1.3);
        padding = metrics.averageCharWidth() * 0.6;
        gap = lineHeight * 0.8;
    }
};

// One thing on a page, drawn at a top given, of a fixed height.
struct Item {
    // What paginate() counts and NoticeLayout::draw() moves on by. The drawing has to stay within
    // it, since nothing measures it afterwards.
    double height = 0;
    // A later page that begins with such an item gets the table's header repeated above it.
    bool tableRow = false;
    // Called later than it is made, so it holds copies of its text; it may also hold the layout's
    // this and must not outlive it.
    std::function<void(QPainter& painter, double top)> draw;
};

// The pages of one notice: which items each holds, and whether its table goes on there.
struct Page {
    int first = 0;
    int last = 0;             // one past
    bool tableHeader = false; // the table's header first (it goes on from the page before)
};

// Lays out one notice at a time. setColumns() must run before table items are drawn, as they read
// the column widths and cell fonts from the members; the next notice's setColumns() replaces
// these. Keeps references to the device, the measures and the settings, which have to live as long
// as it does.
class NoticeLayout {
public:
    NoticeLayout(QPaintDevice& device, const QRectF& page, const Measures& measures, const NoticeSettings& settings,
                 const QDate& today)
        : m_device(device), m_page(page), m_measures(measures), m_settings(settings), m_today(today)
    {
    }

    // Draws the notice over as many pages as it needs; newPage starts each page after the first.
    void draw(QPainter& painter, const Notice& notice, const std::function<void()>& newPage)
    {
        std::vector<QStringList> rows;
        for (const store::Loan& loan : notice.loans)
            rows.push_back(loanCells(loan));
        // Widths are found anew for each notice, from its own loans, so the tables of two members
        // may differ.
        setColumns(rows);
        const std::vector<Item> items = itemsOf(rows, notice);
        const std::vector<Page> pages = paginate(items);
        for (size_t p = 0; p < pages.size(); ++p) {
            if (p > 0)
                newPage();
            double top = p == 0 ? drawFirstHead(painter, notice) : drawContinuedHead(painter, notice);
            if (pages[p].tableHeader) {
                drawTableHeader(painter, top);
                top += m_measures.rowHeight;
            }
            for (int i = pages[p].first; i < pages[p].last; ++i) {
                items[size_t(i)].draw(painter, top);
                top += items[size_t(i)].height;
            }
            painter.setFont(m_measures.small);
            painter.setPen(Qt::black);
            // The foot stands in the lowest smallLine of the page, within the footHeight() that
            // paginate() keeps free.
            painter.drawText(
                QRectF(m_page.left(), m_page.bottom() - m_measures.smallLine, m_page.width(), m_measures.smallLine),
                Qt::AlignRight | Qt::AlignBottom,
                QStringLiteral("%1（%2）  第 %3 页，共 %4 页")
                    .arg(notice.member.name, notice.member.number)
                    .arg(p + 1)
                    .arg(pages.size()));
        }
    }

    // A page for a list with nobody on it.
    void drawNobody(QPainter& painter)
    {
        double top = drawClub(painter);
        painter.setFont(m_measures.body);
        painter.drawText(QRectF(m_page.left(), top, m_page.width(), m_measures.lineHeight), Qt::AlignLeft,
                         QStringLiteral("没有要通知的会员。"));
    }

private:
    // Has to add up to what drawFirstHead() draws: the club, the address lines, half a gap above
    // the rule and half below, the member's line and a gap. It grows with the address, so a long
    // one leaves less room for rows on the first page.
    double firstHeadHeight() const
    {
        const int addressLines = int(addressLinesOf().size());
        return m_measures.clubLine + addressLines * m_measures.smallLine + m_measures.gap + m_measures.lineHeight +
               m_measures.gap;
    }
    double continuedHeadHeight() const { return m_measures.clubLine + m_measures.lineHeight + m_measures.gap; }
    // Half as much again as the foot's own line, so that the last item keeps clear of it.
    double footHeight() const { return m_measures.smallLine * 1.5; }

    QStringList addressLinesOf() const
    {
        // An empty address splits into one empty string, which the loop removes, so it takes no
        // height. Blank lines between others stay: a, blank, b, blank gives three lines.
        QStringList lines = m_settings.address.split(QLatin1Char('\n'));
        while (!lines.isEmpty() && lines.back().trimmed().isEmpty())
            lines.removeLast();
        return lines;
    }

    // The club's name with the date beside it, and its address; the top of what follows.
    double drawClub(QPainter& painter)
    {
        painter.setPen(Qt::black);
        painter.setFont(m_measures.club);
        const QRectF line(m_page.left(), m_page.top(), m_page.width(), m_measures.clubLine);
        painter.drawText(line, Qt::AlignLeft | Qt::AlignVCenter, m_settings.club);
        painter.setFont(m_measures.body);
        painter.drawText(line, Qt::AlignRight | Qt::AlignVCenter,
                         QStringLiteral("日期：%1").arg(store::displayDate(m_today)));
        double top = m_page.top() + m_measures.clubLine;
        painter.setFont(m_measures.small);
        for (const QString& address : addressLinesOf()) {
            painter.drawText(QRectF(m_page.left(), top, m_page.width(), m_measures.smallLine),
                             Qt::AlignLeft | Qt::AlignVCenter, address);
            top += m_measures.smallLine;
        }
        return top;
    }

    double drawFirstHead(QPainter& painter, const Notice& notice)
    {
        double top = drawClub(painter) + m_measures.gap * 0.5;
        // A pen of width 0 is cosmetic: one device pixel at any resolution.
        painter.setPen(QPen(QColor(0x66, 0x66, 0x66), 0));
        painter.drawLine(QPointF(m_page.left(), top), QPointF(m_page.right(), top));
        painter.setPen(Qt::black);
        top += m_measures.gap * 0.5;
        painter.setFont(m_measures.bold);
        painter.drawText(QRectF(m_page.left(), top, m_page.width(), m_measures.lineHeight),
                         Qt::AlignLeft | Qt::AlignVCenter, memberLine(notice.member));
        // The reckoned height, so that the items begin where paginate() took them to begin.
        return m_page.top() + firstHeadHeight();
    }

    double drawContinuedHead(QPainter& painter, const Notice& notice)
    {
        // Leaves out the address and the date, which the first page has, and marks the member's
        // line as continued.
        painter.setPen(Qt::black);
        painter.setFont(m_measures.club);
        painter.drawText(QRectF(m_page.left(), m_page.top(), m_page.width(), m_measures.clubLine),
                         Qt::AlignLeft | Qt::AlignVCenter, m_settings.club);
        painter.setFont(m_measures.bold);
        painter.drawText(
            QRectF(m_page.left(), m_page.top() + m_measures.clubLine, m_page.width(), m_measures.lineHeight),
            Qt::AlignLeft | Qt::AlignVCenter, memberLine(notice.member) + QStringLiteral("（续）"));
        return m_page.top() + continuedHeadHeight();
    }

    void drawCells(QPainter& painter, double top, const QStringList& cells, bool header)
    {
        // Takes the font the caller has set on the painter and shortens the texts by it, so the
        // font must be set before the call.
        const QFontMetricsF metrics(painter.font(), &m_device);
        for (int c = 0; c < int(m_widths.size()); ++c) {
            const QRectF cell(m_lefts[c] + m_measures.padding, top, m_widths[c] - 2 * m_measures.padding,
                              m_measures.rowHeight);
            // In the rows the days in the last column stand to the right; their heading stays on
            // the left like the others.
            const bool right = !header && c == int(m_widths.size()) - 1;
            painter.drawText(cell, int(Qt::AlignVCenter | (right ? Qt::AlignRight : Qt::AlignLeft)),
                             metrics.elidedText(cells.value(c), Qt::ElideRight, cell.width()));
        }
        painter.setPen(QPen(QColor(0x99, 0x99, 0x99), 0));
        painter.drawLine(QPointF(m_page.left(), top + m_measures.rowHeight),
                         QPointF(m_page.right(), top + m_measures.rowHeight));
        painter.setPen(Qt::black);
    }

    void drawTableHeader(QPainter& painter, double top)
    {
        painter.fillRect(QRectF(m_page.left(), top, m_page.width(), m_measures.rowHeight), QColor(0xE8, 0xE8, 0xE8));
        painter.setFont(m_cellBold);
        drawCells(painter, top, kColumns, true);
    }

    // A paragraph broken into lines of the page's width, each an item.
    void addParagraph(std::vector<Item>& items, const QString& text, const QFont& font)
    {
        // A blank line of the reminder is laid out as a space, so that it takes a line's height;
        // the text drawn is cut from the original and stays empty.
        QTextLayout layout(text.isEmpty() ? QStringLiteral(" ") : text, font, &m_device);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            // The width decides where the line breaks, so it is set before the line's start and
            // length are read.
            line.setLineWidth(m_page.width());
            const QString part = text.mid(line.textStart(), line.textLength());
            items.push_back({m_measures.lineHeight, false, [this, part, font](QPainter& painter, double top) {
                                 painter.setFont(font);
                                 painter.drawText(QRectF(m_page.left(), top, m_page.width(), m_measures.lineHeight),
                                                  Qt::AlignLeft | Qt::AlignVCenter, part);
                             }});
        }
        layout.endLayout();
    }

    // Each column as wide as its widest cell, the title's the rest. The number, the dates and the
    // days are what a member reads the notice for: on a page too narrow for every column whole
    // (A5, dates with their times) the cells' text gets smaller, down to 7.5 points, leaving the
    // title six characters at the least; only past that do the others narrow, in proportion.
    void setColumns(const std::vector<QStringList>& rows)
    {
        QList<double> widths;
        double titleLeast = 0;
        double others = 0;
        m_cell = m_measures.body;
        m_cellBold = m_measures.bold;
        // Tries 10, 9.5 and so on down to 7.5 points and stops at the first size that fits; if
        // none does, the fonts stay at 7.5. Steps of a half are exact in binary, so 7.5 itself is
        // tried.
        for (double points = m_measures.body.pointSizeF(); points >= 7.5; points -= 0.5) {
            m_cell.setPointSizeF(points);
            m_cellBold.setPointSizeF(points);
            const QFontMetricsF body(m_cell, &m_device);
            const QFontMetricsF bold(m_cellBold, &m_device);
            widths.clear();
            for (int c = 0; c < kColumns.size(); ++c) {
                double width = bold.horizontalAdvance(kColumns[c]);
                for (const QStringList& row : rows)
                    width = std::max(width, body.horizontalAdvance(row.value(c)));
                widths << width + 2 * m_measures.padding;
            }
            titleLeast = std::min(widths[kTitleColumn],
                                  6 * body.horizontalAdvance(QStringLiteral("名")) + 2 * m_measures.padding);
            others = 0;
            for (int c = 0; c < widths.size(); ++c)
                if (c != kTitleColumn)
                    others += widths[c];
            if (others + titleLeast <= m_page.width())
                break;
        }
        // On a page of 1000 with 200 for the title, others of 1000 are scaled by 0.8 to 800 and
        // the title gets 200; others of 600 stay as they are and the title gets 400. Either way
        // the widths add up to the page's.
        const double room = m_page.width() - titleLeast;
        const double scale = others > room ? room / others : 1.0;
        for (int c = 0; c < widths.size(); ++c)
            if (c != kTitleColumn)
                widths[c] *= scale;
        widths[kTitleColumn] = m_page.width() - others * scale;
        m_widths = widths;
        m_lefts.clear();
        double x = m_page.left();
        for (double width : std::as_const(m_widths)) {
            m_lefts << x;
            x += width;
        }
    }

    std::vector<Item> itemsOf(const std::vector<QStringList>& rows, const Notice& notice)
    {
        std::vector<Item> items;
        // A gap is an item that draws nothing, so that paginate() counts it like the rest.
        const auto gap = [&] { items.push_back({m_measures.gap, false, [](QPainter&, double) {}}); };
        // The first page's header is an item of its own; later pages get theirs through
        // Page::tableHeader.
        items.push_back(
            {m_measures.rowHeight, false, [this](QPainter& painter, double top) { drawTableHeader(painter, top); }});
        for (const QStringList& cells : rows) {
            items.push_back({m_measures.rowHeight, true, [this, cells](QPainter& painter, double top) {
                                 painter.setFont(m_cell);
                                 drawCells(painter, top, cells, false);
                             }});
        }
        gap();
        for (const QString& paragraph : notice.reminder.split(QLatin1Char('\n')))
            addParagraph(items, paragraph, m_measures.body);
        if (!notice.readyHolds.empty()) {
            gap();
            addParagraph(items, QStringLiteral("您预约的以下物品已经可以来借了："), m_measures.bold);
            for (const store::Hold& hold : notice.readyHolds)
                addParagraph(items, holdLine(hold), m_measures.body);
        }
        return items;
    }

    std::vector<Page> paginate(const std::vector<Item>& items) const
    {
        std::vector<Page> pages;
        Page page;
        // Fills each page from the top down until an item would pass the bottom. With 600 of room
        // and rows of 40, 15 items fit and the sixteenth begins a new page, where the repeated
        // header takes 40 before it.
        double top = m_page.top() + firstHeadHeight();
        const double bottom = m_page.bottom() - footHeight();
        for (int i = 0; i < int(items.size()); ++i) {
            const Item& item = items[size_t(i)];
            // The table's header goes on with its first row.
            double needed = item.height;
            if (i == 0 && i + 1 < int(items.size()) && items[1].tableRow)
                needed += items[1].height;
            // An item that already begins its page stays there even if it is too tall; without
            // this check an empty page would come before it.
            if (top + needed > bottom && i > page.first) {
                page.last = i;
                pages.push_back(page);
                // A table row that begins a page has the table's header above it.
                page = Page{i, i, item.tableRow};
                top = m_page.top() + continuedHeadHeight() + (item.tableRow ? m_measures.rowHeight : 0);
            }
            top += item.height;
        }
        // The last page is still open when the loop ends. itemsOf() gives at least the table's
        // header, so it is never empty.
        page.last = int(items.size());
        pages.push_back(page);
        return pages;
    }

    QPaintDevice& m_device;
    QRectF m_page;
    const Measures& m_measures;
    // The table's cells: the body's fonts, smaller on a page too narrow for them (setColumns).
    QFont m_cell;
    QFont m_cellBold;
    const NoticeSettings& m_settings;
    QDate m_today;
    QList<double> m_lefts;
    QList<double> m_widths;
};

} // namespace

NoticeSettings NoticeSettings::read(const QSettings& settings)
{
    NoticeSettings read;
    read.club = settings.value(kClubKey).toString();
    read.address = settings.value(kAddressKey).toString();
    const QVariant stored = settings.value(kTemplateKey);
    // A template stored as an empty text is kept as it is; only a missing key gives the default.
    read.reminderTemplate = stored.isValid() ? stored.toString() : defaultReminderTemplate();
    const QString paper = settings.value(kPaperKey).toString();
    // A name that is missing or matches no paper leaves the struct's own default.
    for (QPageSize::PageSizeId id : noticePapers())
        if (paper == paperName(id))
            read.paper = id;
    return read;
}

void NoticeSettings::write(QSettings& settings) const
{
    // The template is not written, so saving the letterhead and the paper leaves the stored one
    // alone.
    settings.setValue(kClubKey, club);
    settings.setValue(kAddressKey, address);
    settings.setValue(kPaperKey, paperName(paper));
}

QList<QPageSize::PageSizeId> noticePapers()
{
    // The dialog lists them in this order. Each needs a name of its own in paperName(), by which
    // NoticeSettings::read() finds it again.
    return {QPageSize::A4, QPageSize::A5};
}

QString paperName(QPageSize::PageSizeId paper)
{
    return paper == QPageSize::A5 ? QStringLiteral("A5") : QStringLiteral("A4");
}

std::vector<store::MemberLoans> membersWithOverdueLoans(store::LoanReader& reader)
{
    // Sorted by number, and erase_if keeps the order, so the notices come out by member number.
    store::MemberSelection selection;
    selection.sortColumn = store::MemberColumn::Number;
    selection.descending = false;
    std::vector<store::MemberLoans> members = reader.members(selection);
    std::erase_if(members, [](const store::MemberLoans& member) { return member.overdue == 0; });
    return members;
}

std::vector<Notice> notices(store::LoanReader& reader, store::HoldStore* holds,
                            const std::vector<store::MemberLoans>& members, const QString& reminderTemplate)
{
    std::vector<Notice> result;
    result.reserve(members.size());
    for (const store::MemberLoans& member : members) {
        Notice notice;
        notice.member = member;
        store::LoanSelection own;
        own.onlyRows = true;
        own.cdRows = member.cdRows;
        own.bookRows = member.bookRows;
        const std::vector<store::LoanKey> keys = reader.keys(own);
        notice.loans = reader.read(keys.data(), int(keys.size()));
        // A loan returned since the members were read has no place in the notice. The notice
        // itself stays in the result, even with no loans left.
        std::erase_if(notice.loans, [](const store::Loan& loan) { return !loan.lent; });
        // Without a hold store the notices are made all the same, with no ready holds.
        if (holds) {
            for (const store::Hold& hold : holds->holdsOf(member.number))
                if (hold.ready())
                    notice.readyHolds.push_back(hold);
        }
        // Made after the filter above, so that the reminder speaks of the same loans as the table.
        notice.reminder = reminderText(reminderTemplate, member, notice.loans, reader.today());
        result.push_back(std::move(notice));
    }
    return result;
}

bool printNotices(QPagedPaintDevice& device, const std::vector<Notice>& notices, const NoticeSettings& settings,
                  const QDate& today)
{
    QPainter painter;
    if (!painter.begin(&device))
        return false;
    // paintRectPixels() counts from the paper's corner, but the painter's origin already lies
    // inside the margins. Moving the rectangle to 0,0 keeps the margins from counting twice: 15 mm
    // at 300 dpi are about 177 pixels.
    const QRectF full = device.pageLayout().paintRectPixels(device.logicalDpiX());
    const QRectF page = full.translated(-full.topLeft());
    const Measures measures(device);
    NoticeLayout layout(device, page, measures, settings, today);
    if (notices.empty())
        layout.drawNobody(painter);
    for (size_t i = 0; i < notices.size(); ++i) {
        if (i > 0)
            device.newPage();
        layout.draw(painter, notices[i], [&device] { device.newPage(); });
    }
    return painter.end();
}

void writeNoticesPdf(const QString& path, const std::vector<Notice>& notices, const NoticeSettings& settings,
                     const QDate& today)
{
    SavedFile file(path);
    {
        // The inner block ends the writer before commit(), because it writes into the file's
        // device and must be done with it first.
        QPdfWriter writer(&file.device());
        writer.setResolution(300);
        writer.setPageLayout(QPageLayout(QPageSize(settings.paper), QPageLayout::Portrait, QMarginsF(15, 15, 15, 15),
                                         QPageLayout::Millimeter));
        writer.setTitle(QStringLiteral("通知单 %1").arg(store::displayDate(today)));
        writer.setCreator(kWindowTitle);
        if (!printNotices(writer, notices, settings, today))
            file.fail(QStringLiteral("不能生成 PDF。"));
    }
    file.commit();
}

} // namespace report
