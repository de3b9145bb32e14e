/*
 * Checks the text rules behind the response display without opening a window: which keeper name is
 * shown and under which label, which message lines go with a marker, how search text is
 * normalised, how headings read and how the list model lays out its rows. The first two are table
 * tests: Qt Test calls the _data slot, then runs the slot of the same name once per row. The other
 * two build their input inline. Every test makes its own response or model, so no state passes
 * from one to the next.
 */
#include "TestMain.h"
#include "TestRows.h"
#include "records/VQ7.h"
#include "screens/operator/ResponseDisplay.h"
#include "screens/operator/ResponseListModel.h"

using namespace Quarn;
using namespace Qt::StringLiterals;

// Lets a test table hold the layout as a column type. The macro has to stand at global scope,
// hence the qualified name even after the using directive.
Q_DECLARE_METATYPE(Quarn::KeeperLayout)

namespace {

// Keeps table rows short. An empty literal still takes up its place as an empty string, which
// matters because keeperNames reads the entries by position.
QStringList Texts(std::initializer_list<const char *> texts)
{
    QStringList list;
    for (const char *text : texts)
        list << QString::fromUtf8(text);
    return list;
}

} // namespace

class tst_ResponseDisplay : public QObject
{
    Q_OBJECT

private slots:
    // The rows pin an order of precedence: a surname gives the Person layout even with a company
    // present, a company wins over the other name, and with none of the three the layout is
    // Unchanged and all four texts are empty. A title and forename alone do not count as a name.
    void keeperNames_data()
    {
        QTest::addColumn<QStringList>("given"); // title, code, surname, forename, company, other
        QTest::addColumn<KeeperLayout>("layout");
        QTest::addColumn<QStringList>("shown"); // label, title box, surname, forename
        const auto person = KeeperLayout::Person;
        AddRow("title-given",
               Texts({"Dr", "1", "SMITH", "JOHN", "", ""}),
               person,
               Texts({"Title", "Dr", "SMITH", "JOHN"}));
        // This title blanks the title box, and code 1 does not step in with "Mr." as it does when
        // the title is empty.
        AddRow("title-other-any-case-shows-nothing",
               Texts({"OTHER", "1", "SMITH", "JOHN", "", ""}),
               person,
               Texts({"Title", "", "SMITH", "JOHN"}));
        AddRow("code-1",
               Texts({"", "1", "SMITH", "", "", ""}),
               person,
               Texts({"Title", "Mr.", "SMITH", ""}));
        AddRow("code-2",
               Texts({"", "2", "SMITH", "", "", ""}),
               person,
               Texts({"Title", "Mrs.", "SMITH", ""}));
        AddRow("code-3",
               Texts({"", "3", "SMITH", "", "", ""}),
               person,
               Texts({"Title", "Miss", "SMITH", ""}));
        AddRow("code-5",
               Texts({"", "5", "SMITH", "", "", ""}),
               person,
               Texts({"Title", "Official name", "SMITH", ""}));
        AddRow("code-7",
               Texts({"", "7", "SMITH", "", "", ""}),
               person,
               Texts({"Title", "Pseudo name", "SMITH", ""}));
        // Code 4 has no wording of its own, so the bare digit is shown rather than nothing.
        AddRow("code-4-shows-itself",
               Texts({"", "4", "SMITH", "", "", ""}),
               person,
               Texts({"Title", "4", "SMITH", ""}));
        AddRow("no-code",
               Texts({"", "", "SMITH", "", "", ""}),
               person,
               Texts({"Title", "", "SMITH", ""}));
        AddRow("surname-wins-over-company",
               Texts({"", "1", "SMITH", "", "ACME LTD", "X"}),
               person,
               Texts({"Title", "Mr.", "SMITH", ""}));
        // The company goes into the title box under its own label; the title and forename on the
        // record are left out.
        AddRow("company",
               Texts({"Mr", "1", "", "JOHN", "ACME LTD", "OTHER NAME"}),
               KeeperLayout::Company,
               Texts({"Company", "ACME LTD", "", ""}));
        AddRow("other",
               Texts({"", "", "", "", "", "TRUSTEES OF X"}),
               KeeperLayout::Other,
               Texts({"Other", "TRUSTEES OF X", "", ""}));
        AddRow("no-name-keeps-layout",
               Texts({"Mr", "1", "", "JOHN", "", ""}),
               KeeperLayout::Unchanged,
               Texts({"", "", "", ""}));
    }
    void keeperNames()
    {
        QFETCH(QStringList, given);
        QFETCH(KeeperLayout, layout);
        QFETCH(QStringList, shown);
        VQ7 response;
        // A row must hold six texts, since a shorter one would be read past its end here.
        response.SetTitle(given[0]);
        response.SetKeeperTitleCode(given[1]);
        response.SetKeeperName1(given[2]);
        response.SetKeeperName2(given[3]);
        response.SetCompanyName(given[4]);
        response.SetOtherName(given[5]);
        const KeeperNames names = KeeperNamesOf(response);
        QCOMPARE(names.layout, layout);
        // The extra parentheses keep the preprocessor from splitting the braced list at its commas
        // into further macro arguments.
        QCOMPARE((QStringList{names.titleLabel, names.title, names.surname, names.forename}),
                 shown);
    }

    // The marker decides whether anything shows, the stored errors decide what. With a marker,
    // error descriptions replace the marker's own text; without one, even stored errors stay
    // hidden.
    void messageLines_data()
    {
        QTest::addColumn<QString>("marker");
        QTest::addColumn<QStringList>("storedErrors"); // code then description
        QTest::addColumn<QStringList>("lines");
        AddRow("no-marker-no-errors", QString(), QStringList(), QStringList());
        AddRow(
            "marker-without-errors-describes-its-code", u"B"_s, QStringList(), Texts({"Scrapped"}));
        AddRow("marker-of-unknown-code-shows-it", u"X"_s, QStringList(), Texts({"X"}));
        AddRow("marker-with-errors-lists-them",
               u"X"_s,
               Texts({"E2203", "Exported", "QS601", "Hardcopy to follow"}),
               Texts({"Exported", "Hardcopy to follow"}));
        AddRow("errors-without-marker-show-nothing",
               QString(),
               Texts({"E2203", "Exported"}),
               QStringList());
    }
    void messageLines()
    {
        QFETCH(QString, marker);
        QFETCH(QStringList, storedErrors);
        QFETCH(QStringList, lines);
        VQ7 response;
        response.SetTORVERRCode(marker);
        // Steps through code and description in pairs, so four texts make two errors. The bound of
        // index + 1 keeps an odd last entry from being read past the end.
        for (qsizetype index = 0; index + 1 < storedErrors.size(); index += 2)
            response.AddError(storedErrors[index], storedErrors[index + 1]);
        QCOMPARE(ResponseMessageLines(response), lines);
    }

    void searchTextAndHeadings()
    {
        // Blanks go from inside the text as well as from its ends, and letters become capitals.
        // The characters % and _ pass through unchanged.
        QCOMPARE(VrmSearchText(u" ab 12 "_s), u"AB12"_s);
        QCOMPARE(VrmSearchText(u"a%_"_s), u"A%_"_s);
        QCOMPARE(ResponseListHeading(VQ7Responses::SortOrder::Vrm), u"VRM"_s);
        QCOMPARE(ResponseListHeading(VQ7Responses::SortOrder::VrmAscending), u"VRM (A to Z)"_s);
        QCOMPARE(ResponseListHeading(VQ7Responses::SortOrder::VrmDescending), u"VRM (Z to A)"_s);
    }

    // The list keeps each row's key and mark apart, and one blank row while
    // it is empty.
    void listRows()
    {
        ResponseListModel model;
        // rowCount is 1 even for an empty model, so Count is the one to ask whether there are
        // responses.
        QCOMPARE(model.rowCount(), 1);
        QCOMPARE(model.Count(), 0);
        QCOMPARE(model.KeyAt(0), QString());

        // The keys are out of order and the second mark is empty: rows must keep the order of
        // Append, and an empty mark must not drop a row or shift the next one.
        ResponseRows rows;
        rows.Append(u"VQ7000000012"_s, u"AB12CDE"_s);
        rows.Append(u"VQ7000000003"_s, QString());
        rows.Append(u"VQ7000000004"_s, u"A"_s);
        model.Replace(u"VRM (A to Z)"_s, std::move(rows));
        QCOMPARE(model.rowCount(), 3);
        QCOMPARE(model.headerData(ResponseListModel::VrmColumn, Qt::Horizontal).toString(),
                 u"VRM (A to Z)"_s);
        QCOMPARE(model.headerData(ResponseListModel::KeyColumn, Qt::Horizontal).toString(),
                 QString());
        const QStringList expected{u"VQ7000000012"_s,
                                   u"AB12CDE"_s,
                                   u"VQ7000000003"_s,
                                   QString(),
                                   u"VQ7000000004"_s,
                                   u"A"_s};
        QStringList cells;
        for (int row = 0; row < model.rowCount(); ++row) {
            for (int column = 0; column < model.columnCount(); ++column)
                cells << model.index(row, column).data().toString();
        }
        QCOMPARE(cells, expected);
        QVERIFY(model.HoldsKey(u"VQ7000000003"_s));
        QVERIFY(!model.HoldsKey(u"VQ7000000005"_s));
        // KeyAt gives an empty key for the blank row and for a row past the end, so an empty key
        // must not count as held.
        QVERIFY(!model.HoldsKey(QString()));
        QCOMPARE(model.KeyAt(3), QString());
    }
};

QUARN_TEST_GUILESS_MAIN(tst_ResponseDisplay)
#include "tst_ResponseDisplay.moc"
