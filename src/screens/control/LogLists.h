#pragma once

#include <QAbstractListModel>
#include <QFont>
#include <QHash>
#include <QListView>
#include <QString>
#include <QStringList>

#include <functional>
#include <unordered_map>
#include <vector>

namespace Quarn {

class LogLines;

// Which log levels a log list shows: a line is listed when its level AND the
// mask is not zero.
namespace LogListMask {
// Warning, error and fatal lines: the lower list of the log screen.
inline constexpr qint32 Problems = 128 + 256 + 512;
inline constexpr qint32 Detail = 64;
// The log screen's upper list: the setting LogFilter without the problem
// levels, detail lines exactly when asked for.
qint32 RunDetails(qint32 logFilter, bool showDetail);
// The full log: LogFilter, detail lines exactly when asked for.
qint32 FullLog(qint32 logFilter, bool showDetail);
} // namespace LogListMask

// The lines of a log list, one plain text a row.
class LogListModel : public QAbstractListModel
{
    Q_OBJECT

public:
    using QAbstractListModel::QAbstractListModel;

    const QStringList &Lines() const { return m_lines; }
    void SetLines(const QStringList &lines);
    void AppendLines(const QStringList &lines);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

private:
    QStringList m_lines;
};

// The list box of the log screens: a list over its own lines, each of one
// height, so that three months of lines are filled and laid out at once.
class LogListView : public QListView
{
    Q_OBJECT

public:
    explicit LogListView(QWidget *parent = nullptr);

    const QStringList &Lines() const { return m_model->Lines(); }
    int count() const { return static_cast<int>(m_model->Lines().size()); }
    void SetLines(const QStringList &lines) { m_model->SetLines(lines); }
    void AppendLines(const QStringList &lines) { m_model->AppendLines(lines); }
    void clear() { m_model->SetLines({}); }
    // The selected line, counted from 0; -1 for none.
    int currentRow() const;
    void setCurrentRow(int row);

private:
    LogListModel *m_model;
};

// Fills the list with the lines of the log whose level is in the mask, in
// the log's order, each line of their text (a text may hold line breaks)
// wrapped to the list's width: with headers, a run
// header ("Run Number: 12 (from user on computer)") before each new run
// and the time of each line before it. An empty result lists "No items".
// A log that is none lists "No items" too.
void FillLogList(LogListView *list, const LogLines *log, bool withHeaders, qint32 mask);

// Fills one list again and again as FillLogList does, for a screen that
// refills its list at every resize and change of the detail box: the text of
// each line and its width are made once for a log and a font, a refill wraps
// again only the texts wider than the list, and a list whose lines would not
// change is left as it is. The log must stay alive while the filler holds it.
class LogListFiller
{
public:
    void Fill(LogListView *list, const LogLines *log, bool withHeaders, qint32 mask);
    // Forgets what was listed, for a list cleared or filled elsewhere.
    void Forget();

private:
    // A text of the list with its width in the list's font and, once it has
    // been wrapped, the x of each of its character boundaries.
    struct ListText
    {
        QString text;
        double width = -1;
        std::vector<float> boundaries;
    };

    void Start(const LogLines *log, bool withHeaders, const QFont &font);
    // The texts of the lines of the mask, run headers among them.
    std::vector<ListText *> Shown(qint32 mask);
    QStringList Wrap(ListText &text, double limit);

    const LogLines *m_log = nullptr;
    bool m_withHeaders = false;
    QFont m_font;
    qsizetype m_logSize = -1;
    bool m_started = false;
    // One text a line of the log, made when first shown: the first line of
    // its text; the lines after a line break, of the few log lines that
    // hold one, by the log line's place; the run headers by their text.
    std::vector<ListText> m_lineTexts;
    std::unordered_map<size_t, std::vector<ListText>> m_followingLines;
    std::unordered_map<QString, ListText> m_headerTexts;
    QHash<char16_t, double> m_advances;
};

// Adds the text to the list in as many lines as it needs to fit 95% of the
// list's width, a new one at each line break of the text, measured in the font of the list's window. A failure is
// shown as a warning and raised again.
void AddWrappedListLine(LogListView *list, const QString &text);

// The lines into which a text is cut to fit the width limit: at each line
// break, at the last blank before the limit, or inside a word that has no blank before it, so
// no character other than the blanks cut at is lost. Each line is trimmed;
// an empty text gives none. Each break is found by a search over the
// text's lengths, a few measures a line.
QStringList WrapListText(const QString &text,
                         double limit,
                         const std::function<double(const QString &)> &measure);

} // namespace Quarn
