#include "screens/control/LogLists.h"

#include "foundation/AppError.h"
#include "foundation/AskTellUser.h"
#include "foundation/DateText.h"
#include "foundation/LoggingGlobals.h"
#include "store/LogLines.h"

#include <QFontMetricsF>
#include <QRegularExpression>
#include <QTextLayout>

#include <algorithm>
#include <utility>

namespace Quarn {

using namespace Qt::StringLiterals;

namespace LogListMask {

qint32 RunDetails(qint32 logFilter, bool showDetail)
{
    return FullLog(logFilter & ~Problems, showDetail);
}

qint32 FullLog(qint32 logFilter, bool showDetail)
{
    return showDetail ? logFilter | Detail : logFilter & ~Detail;
}

} // namespace LogListMask

namespace {

QString RunHeader(const LogLine &line)
{
    QString header = u"Run Number: "_s + QString::number(line.RunNumber());
    if (!line.UserName().isEmpty())
        header += u" (from "_s + line.UserName() + u" on "_s + line.ComputerName() + u")"_s;
    return header;
}

QString EventLine(const LogLine &line, bool withTime)
{
    QString text;
    if (withTime)
        text = GeneralDateText(line.TimeOfEvent().toDateTime()) + QLatin1Char(' ');
    return text + LogLevelName(line.EventCode()) + QLatin1Char(' ') + line.EventText();
}

// The width of the part of a text from one position to another.
using PartWidth = std::function<double(qsizetype from, qsizetype to)>;

// Where a text is cut into lines: each line's first position and the one
// after its last, blanks trimmed off.
using LineSpans = std::vector<std::pair<qsizetype, qsizetype>>;

LineSpans WrapSpans(const QString &text, double limit, const PartWidth &width)
{
    LineSpans spans;
    const auto addLine = [&spans, &text](qsizetype from, qsizetype to) {
        while (from < to && text.at(from).isSpace())
            ++from;
        while (to > from && text.at(to - 1).isSpace())
            --to;
        if (from < to)
            spans.emplace_back(from, to);
    };
    qsizetype start = 0;
    while (start < text.size() && width(start, text.size()) > limit) {
        // The first character that no longer fits: the text before it fits
        // and the text up to it does not.
        qsizetype fits = start;
        qsizetype overflows = text.size();
        while (overflows - fits > 1) {
            const qsizetype middle = fits + (overflows - fits) / 2;
            if (width(start, middle) <= limit)
                fits = middle;
            else
                overflows = middle;
        }
        const qsizetype first = overflows - 1;
        const qsizetype lastBlank = text.lastIndexOf(QLatin1Char(' '), first);
        if (lastBlank >= start) {
            addLine(start, lastBlank);
            start = lastBlank + 1;
        } else {
            // A word wider than the list: cut inside it, at least one
            // character a line so that the text always moves on.
            const qsizetype cut = std::max<qsizetype>(first, start + 1);
            addLine(start, cut);
            start = cut;
        }
    }
    addLine(start, text.size());
    return spans;
}

QStringList SpanTexts(const QString &text, const LineSpans &spans)
{
    QStringList lines;
    lines.reserve(static_cast<qsizetype>(spans.size()));
    for (const auto &[from, to] : spans)
        lines.append(text.mid(from, to - from));
    return lines;
}

QStringList WrapText(const QString &text, double limit, const PartWidth &width)
{
    if (text.isEmpty())
        return {};
    if (width(0, text.size()) <= limit)
        return {text.trimmed()};
    return SpanTexts(text, WrapSpans(text, limit, width));
}

// Each line break of a text starts a new list line: a list line shows one
// line of text, and what followed the break would never be seen.
QStringList BrokenLines(const QString &text)
{
    static const QRegularExpression lineBreak(u"\\r\\n|\\r|\\n"_s);
    if (!text.contains(QLatin1Char('\r')) && !text.contains(QLatin1Char('\n')))
        return {text};
    return text.split(lineBreak, Qt::SkipEmptyParts);
}

// Wraps a text of one line laid out once in the list's font: the width of
// any part is read off the one layout, so a long text is shaped once, not
// once a try.
QStringList WrapLineInFont(const QString &text, double limit, const QFont &font)
{
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    layout.endLayout();
    return WrapText(text, limit, [&line](qsizetype from, qsizetype to) {
        return line.cursorToX(static_cast<int>(to)) - line.cursorToX(static_cast<int>(from));
    });
}

QStringList WrapInFont(const QString &text, double limit, const QFont &font)
{
    QStringList lines;
    for (const QString &part : BrokenLines(text))
        lines.append(WrapLineInFont(part, limit, font));
    return lines;
}

// The x of every character boundary of a text, from the advances of its
// characters in the font, stretched so that the whole text takes its
// measured width: a long text is measured once for every width it is
// wrapped to afterwards.
std::vector<float> Boundaries(const QString &text,
                              double wholeWidth,
                              const QFontMetricsF &metrics,
                              QHash<char16_t, double> &advances)
{
    std::vector<float> boundaries(static_cast<size_t>(text.size()) + 1, 0.0F);
    double x = 0;
    for (qsizetype index = 0; index < text.size(); ++index) {
        const QChar character = text.at(index);
        auto known = advances.constFind(character.unicode());
        if (known == advances.constEnd())
            known = advances.insert(character.unicode(), metrics.horizontalAdvance(character));
        x += *known;
        boundaries[static_cast<size_t>(index) + 1] = static_cast<float>(x);
    }
    if (x > 0) {
        const double stretch = wholeWidth / x;
        for (float &boundary : boundaries)
            boundary = static_cast<float>(boundary * stretch);
    }
    return boundaries;
}

} // namespace

void LogListModel::SetLines(const QStringList &lines)
{
    beginResetModel();
    m_lines = lines;
    endResetModel();
}

void LogListModel::AppendLines(const QStringList &lines)
{
    if (lines.isEmpty())
        return;
    const auto first = static_cast<int>(m_lines.size());
    beginInsertRows(QModelIndex(), first, first + static_cast<int>(lines.size()) - 1);
    m_lines.append(lines);
    endInsertRows();
}

int LogListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_lines.size());
}

QVariant LogListModel::data(const QModelIndex &index, int role) const
{
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= m_lines.size())
        return {};
    return m_lines.at(index.row());
}

LogListView::LogListView(QWidget *parent)
    : QListView(parent)
    , m_model(new LogListModel(this))
{
    setUniformItemSizes(true);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setModel(m_model);
}

int LogListView::currentRow() const
{
    const QModelIndex current = currentIndex();
    return current.isValid() ? current.row() : -1;
}

void LogListView::setCurrentRow(int row)
{
    setCurrentIndex(m_model->index(row));
}

void FillLogList(LogListView *list, const LogLines *log, bool withHeaders, qint32 mask)
{
    LogListFiller().Fill(list, log, withHeaders, mask);
}

void LogListFiller::Forget()
{
    m_started = false;
}

void LogListFiller::Start(const LogLines *log, bool withHeaders, const QFont &font)
{
    m_log = log;
    m_withHeaders = withHeaders;
    m_font = font;
    m_logSize = log ? log->Count() : -1;
    m_lineTexts.assign(static_cast<size_t>(std::max<qsizetype>(m_logSize, 0)), {});
    m_followingLines.clear();
    m_headerTexts.clear();
    m_advances.clear();
    m_started = true;
}

std::vector<LogListFiller::ListText *> LogListFiller::Shown(qint32 mask)
{
    std::vector<ListText *> shown;
    if (!m_log)
        return shown;
    const QFontMetricsF metrics(m_font);
    qint32 lastRunNumber = 0;
    size_t index = 0;
    for (const auto &line : *m_log) {
        const size_t lineIndex = index++;
        ListText &lineText = m_lineTexts[lineIndex];
        if ((line->EventCode() & mask) == 0)
            continue;
        if (m_withHeaders && line->RunNumber() != lastRunNumber) {
            const QString header = RunHeader(*line);
            ListText &headerText = m_headerTexts[header];
            if (headerText.width < 0) {
                headerText.text = header;
                headerText.width = metrics.horizontalAdvance(header);
            }
            shown.push_back(&headerText);
            lastRunNumber = line->RunNumber();
        }
        if (lineText.width < 0) {
            const QStringList parts = BrokenLines(EventLine(*line, m_withHeaders));
            lineText.text = parts.value(0);
            lineText.width = metrics.horizontalAdvance(lineText.text);
            if (parts.size() > 1) {
                std::vector<ListText> &following = m_followingLines[lineIndex];
                for (qsizetype part = 1; part < parts.size(); ++part)
                    following.push_back(
                        {parts.at(part), metrics.horizontalAdvance(parts.at(part)), {}});
            }
        }
        shown.push_back(&lineText);
        if (const auto following = m_followingLines.find(lineIndex);
            following != m_followingLines.end()) {
            for (ListText &part : following->second)
                shown.push_back(&part);
        }
    }
    return shown;
}

void LogListFiller::Fill(LogListView *list, const LogLines *log, bool withHeaders, qint32 mask)
{
    const QFont font = list->window()->font();
    if (!m_started || log != m_log || withHeaders != m_withHeaders || font != m_font
        || (log ? log->Count() : -1) != m_logSize)
        Start(log, withHeaders, font);

    QStringList lines;
    try {
        const std::vector<ListText *> shown = Shown(mask);
        const double limit = list->width() * 0.95;
        lines.reserve(static_cast<qsizetype>(shown.size()));
        for (ListText *text : shown) {
            if (text->text.isEmpty())
                continue;
            if (text->width <= limit)
                lines.append(text->text.trimmed());
            else
                lines.append(Wrap(*text, limit));
        }
    } catch (...) {
        const AppError error = CurrentAppError();
        TellUserWarning(u"Unable to add a line to the list because"_s,
                        error.Description() + u" ("_s + error.NumberText() + u")"_s);
        throw;
    }
    if (lines.isEmpty())
        lines.append(u"No items"_s);
    // An unchanged list keeps its place and its selection.
    if (list->Lines() != lines)
        list->SetLines(lines);
}

QStringList LogListFiller::Wrap(ListText &text, double limit)
{
    const QFontMetricsF metrics(m_font);
    if (text.boundaries.empty())
        text.boundaries = Boundaries(text.text, text.width, metrics, m_advances);
    const std::vector<float> &boundaries = text.boundaries;
    const auto width = [&boundaries](qsizetype from, qsizetype to) {
        return double(boundaries[static_cast<size_t>(to)] - boundaries[static_cast<size_t>(from)]);
    };
    const LineSpans spans = WrapSpans(text.text, limit, width);
    // The boundaries are close, not exact: a line that comes near the limit
    // is measured, and a text with a line that does not fit after all is
    // wrapped on its exact layout.
    constexpr double Margin = 3.0;
    for (const auto &[from, to] : spans) {
        if (width(from, to) > limit - Margin
            && metrics.horizontalAdvance(text.text.mid(from, to - from)) > limit)
            return WrapInFont(text.text, limit, m_font);
    }
    return SpanTexts(text.text, spans);
}

void AddWrappedListLine(LogListView *list, const QString &text)
{
    try {
        list->AppendLines(WrapInFont(text, list->width() * 0.95, list->window()->font()));
    } catch (...) {
        const AppError error = CurrentAppError();
        TellUserWarning(u"Unable to add a line to the list because"_s,
                        error.Description() + u" ("_s + error.NumberText() + u")"_s);
        throw;
    }
}

QStringList WrapListText(const QString &text,
                         double limit,
                         const std::function<double(const QString &)> &measure)
{
    QStringList lines;
    for (const QString &part : BrokenLines(text)) {
        lines.append(WrapText(part, limit, [&part, &measure](qsizetype from, qsizetype to) {
            return measure(part.mid(from, to - from));
        }));
    }
    return lines;
}

} // namespace Quarn
