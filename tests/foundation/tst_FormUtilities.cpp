/*
 * Checks helpers for form controls: filters for typed keys, selection and editing state of text
 * boxes, clean-up of texts, and placing of windows on the screen. The text box tests run the same
 * steps on QLineEdit, QPlainTextEdit and QTextEdit, made by MakeTextBox and read back through the
 * small functions above the class, which hide how the three differ. The window tests work from the
 * real geometry of the screen they run on, so their expected values are computed and not fixed.
 * One test changes the application-wide settings and releases them again before it compares.
 */
#include "TestMain.h"
#include "foundation/AppError.h"
#include "foundation/ApplicationSettings.h"
#include "foundation/FormUtilities.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTextEdit>

#include <memory>

using namespace Quarn;

namespace {

// Holds the blank and # but not +, which the rows for extra characters rely on.
const QString ReferenceExtras = QStringLiteral(": -._#@/*;");

// The selection and caret of a text box, as one comparable text.
QString SelectionOf(QWidget *box)
{
    // Text and caret are joined with a bar: "Hello|5" is all of Hello selected with the caret at
    // its end, "|0" no selection and the caret at the start.
    if (auto *line = qobject_cast<QLineEdit *>(box))
        return QStringLiteral("%1|%2").arg(line->selectedText()).arg(line->cursorPosition());
    // Whatever is not a QPlainTextEdit is taken to be a QTextEdit here. Any other widget would
    // give a null pointer, so callers must pass one of the three kinds.
    const QTextCursor cursor = qobject_cast<QPlainTextEdit *>(box)
                                   ? qobject_cast<QPlainTextEdit *>(box)->textCursor()
                                   : qobject_cast<QTextEdit *>(box)->textCursor();
    return QStringLiteral("%1|%2").arg(cursor.selectedText()).arg(cursor.position());
}

// Every kind other than "line" and "plain" gives a QTextEdit, so a mistyped kind does not show up
// as an error. The caller owns the box.
std::unique_ptr<QWidget> MakeTextBox(const QString &kind, const QString &text)
{
    if (kind == QLatin1String("line"))
        return std::make_unique<QLineEdit>(text);
    if (kind == QLatin1String("plain"))
        return std::make_unique<QPlainTextEdit>(text);
    return std::make_unique<QTextEdit>(text);
}

bool HasBorder(QWidget *box)
{
    if (auto *line = qobject_cast<QLineEdit *>(box))
        return line->hasFrame();
    // The other two kinds derive from QFrame, which the cast depends on. QLineEdit does not, hence
    // its own branch above.
    return static_cast<QFrame *>(box)->frameShape() != QFrame::NoFrame;
}

bool IsReadOnly(QWidget *box)
{
    // All three classes have a property of this name, so no casts are needed. A widget without it
    // would read as false.
    return box->property("readOnly").toBool();
}

} // namespace

class tst_FormUtilities : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test fills the table from the slot ending in _data and then runs its partner once for
    // each row. The names have to match for that.
    void keyFilters_data();
    void keyFilters();
    void keyPressFilterDropsAndChangesKeys();
    void selectText_data();
    void selectText();
    void selectTextOnFocus_data();
    void selectTextOnFocus();
    void setTextBoxEditable_data();
    void setTextBoxEditable();
    void otherControlsAreNoTextBoxes();
    void detailBoxShowsTheStartOfItsValue();
    void stripControlChars_data();
    void stripControlChars();
    void appendWithSeparator_data();
    void appendWithSeparator();
    void centreForm();
    void centreOnALowOwnerLeavesRoomForTheFrame();
    void keepWholeOnScreen_data();
    void keepWholeOnScreen();
};

void tst_FormUtilities::keyFilters_data()
{
    QTest::addColumn<QString>("filter");
    QTest::addColumn<int>("key");
    // The extra characters for the alphanumeric filter, the permitted ones for in-set; the other
    // two filters do not use it.
    QTest::addColumn<QString>("set");
    QTest::addColumn<bool>("flag"); // allow negative, or compare without regard to case
    QTest::addColumn<bool>("accepted");

    const QString dates = QStringLiteral("0123456789/");
    // Backspace, Enter and Escape arrive as characters 8, 13 and 27. Each filter must let them
    // through, even with an empty set, or the keys would stop working in a filtered box.
    for (const char *filter : {"alphanumeric", "digits", "letters", "in-set"}) {
        const QString name = QLatin1String(filter);
        QTest::addRow("%s-backspace", filter) << name << 8 << QString() << false << true;
        QTest::addRow("%s-enter", filter) << name << 13 << QString() << false << true;
        QTest::addRow("%s-escape", filter) << name << 27 << QString() << false << true;
    }

    QTest::newRow("alphanumeric-capital")
        << "alphanumeric" << int('A') << QString() << false << true;
    QTest::newRow("alphanumeric-small") << "alphanumeric" << int('a') << QString() << false << true;
    QTest::newRow("alphanumeric-digit") << "alphanumeric" << int('7') << QString() << false << true;
    QTest::newRow("alphanumeric-minus")
        << "alphanumeric" << int('-') << QString() << false << false;
    QTest::newRow("alphanumeric-blank")
        << "alphanumeric" << int(' ') << QString() << false << false;
    // 0xE9 is a small e with an acute accent. Only the plain letters A to Z count as letters, here
    // and in the letters filter.
    QTest::newRow("alphanumeric-accented") << "alphanumeric" << 0xE9 << QString() << false << false;
    QTest::newRow("alphanumeric-extra-hash")
        << "alphanumeric" << int('#') << ReferenceExtras << false << true;
    QTest::newRow("alphanumeric-extra-blank")
        << "alphanumeric" << int(' ') << ReferenceExtras << false << true;
    QTest::newRow("alphanumeric-not-extra")
        << "alphanumeric" << int('+') << ReferenceExtras << false << false;
    // Extra characters match in either case: the capital 0xC9 passes because its small form is in
    // the set.
    QTest::newRow("alphanumeric-extra-any-case")
        << "alphanumeric" << 0xC9 << QStringLiteral("\u00E9") << false << true;

    QTest::newRow("digits-digit") << "digits" << int('5') << QString() << false << true;
    QTest::newRow("digits-minus-refused") << "digits" << int('-') << QString() << false << false;
    QTest::newRow("digits-minus-allowed") << "digits" << int('-') << QString() << true << true;
    // The flag admits the minus and nothing else: plus, full stop and letters are refused even
    // with it on.
    QTest::newRow("digits-plus") << "digits" << int('+') << QString() << true << false;
    QTest::newRow("digits-full-stop") << "digits" << int('.') << QString() << true << false;
    QTest::newRow("digits-letter") << "digits" << int('a') << QString() << true << false;

    QTest::newRow("letters-capital-any-case") << "letters" << int('Q') << QString() << true << true;
    // With exact compare the letters filter accepts small letters only, so Q is refused and q
    // passes.
    QTest::newRow("letters-capital-exact") << "letters" << int('Q') << QString() << false << false;
    QTest::newRow("letters-small-exact") << "letters" << int('q') << QString() << false << true;
    QTest::newRow("letters-digit") << "letters" << int('1') << QString() << true << false;
    QTest::newRow("letters-accented") << "letters" << 0xE9 << QString() << true << false;

    QTest::newRow("in-set-slash") << "in-set" << int('/') << dates << false << true;
    QTest::newRow("in-set-colon") << "in-set" << int(':') << dates << false << false;
    QTest::newRow("in-set-letter") << "in-set" << int('a') << dates << false << false;
    QTest::newRow("in-set-time-colon")
        << "in-set" << int(':') << QStringLiteral("0123456789:") << false << true;
    // B is not in "abc" as written; it passes only when case is ignored, as the next row confirms.
    QTest::newRow("in-set-any-case")
        << "in-set" << int('B') << QStringLiteral("abc") << true << true;
    QTest::newRow("in-set-exact-case")
        << "in-set" << int('B') << QStringLiteral("abc") << false << false;
}

void tst_FormUtilities::keyFilters()
{
    QFETCH(QString, filter);
    QFETCH(int, key);
    QFETCH(QString, set);
    QFETCH(bool, flag);
    QFETCH(bool, accepted);

    const auto code = static_cast<char16_t>(key);
    // For the letters and in-set filters the flag means ignoring case. The digits filter takes it
    // directly as leave to type a minus, and the alphanumeric one does not use it.
    const Qt::CaseSensitivity compare = flag ? Qt::CaseInsensitive : Qt::CaseSensitive;
    char16_t kept = 0;
    if (filter == QLatin1String("alphanumeric"))
        kept = FilterKeyAlphanumeric(code, set);
    else if (filter == QLatin1String("digits"))
        kept = FilterKeyDigits(code, flag);
    else if (filter == QLatin1String("letters"))
        kept = FilterKeyLetters(code, compare);
    else
        kept = FilterKeyInSet(code, set, compare);

    // A filter returns the key unchanged if it accepts it and 0 if not. A capital accepted through
    // a small letter in the set must still come back as a capital.
    QCOMPARE(int(kept), accepted ? key : 0);
}

void tst_FormUtilities::keyPressFilterDropsAndChangesKeys()
{
    // As the enquiry screen does for a registration mark: letters and digits
    // only, letters upper-cased.
    QLineEdit txtVRM;
    // What the function returns takes the place of the typed key, and 0 drops it. Upper-casing 0
    // leaves 0, so a refused key stays refused.
    InstallKeyPressFilter(&txtVRM, [](char16_t key) -> char16_t {
        const char16_t kept = FilterKeyAlphanumeric(key, QString());
        return QChar(kept).toUpper().unicode();
    });
    // The minus and the blank are dropped and the letters changed, so six keys leave the four
    // characters AB1C.
    QTest::keyClicks(&txtVRM, QStringLiteral("ab-1 c"));
    QCOMPARE(txtVRM.text(), QStringLiteral("AB1C"));
    // Backspace passes the filter as character 8, which has no upper case, and so still deletes
    // the last character.
    QTest::keyClick(&txtVRM, Qt::Key_Backspace);
    QCOMPARE(txtVRM.text(), QStringLiteral("AB1"));
}

void tst_FormUtilities::selectText_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("selectAll");
    QTest::addColumn<bool>("caretAtEnd");
    QTest::addColumn<QString>("selection");

    for (const char *kind : {"line", "plain", "rich"}) {
        // Hello has five characters, so a caret at 5 is at the end. With neither choice the
        // selection must go and the caret return to 0.
        QTest::addRow("%s-neither", kind) << kind << false << false << QStringLiteral("|0");
        QTest::addRow("%s-select-all", kind) << kind << true << false << QStringLiteral("Hello|5");
        QTest::addRow("%s-caret-at-end", kind) << kind << false << true << QStringLiteral("|5");
        QTest::addRow("%s-both", kind) << kind << true << true << QStringLiteral("Hello|5");
    }
}

void tst_FormUtilities::selectText()
{
    QFETCH(QString, kind);
    QFETCH(bool, selectAll);
    QFETCH(bool, caretAtEnd);
    QFETCH(QString, selection);

    const std::unique_ptr<QWidget> box = MakeTextBox(kind, QStringLiteral("Hello"));
    // Start from a caret in the middle with part of the text selected.
    SelectText(box.get(), true, false);
    if (auto *line = qobject_cast<QLineEdit *>(box.get()))
        line->setSelection(1, 2);

    SelectText(box.get(), selectAll, caretAtEnd);
    QCOMPARE(SelectionOf(box.get()), selection);
}

void tst_FormUtilities::selectTextOnFocus_data()
{
    QTest::addColumn<bool>("highlight");
    QTest::addColumn<QString>("selection");

    QTest::newRow("highlight-on") << true << QStringLiteral("AB12CDE|7");
    // With the setting off nothing is selected, but the caret still moves to the end, after the
    // seventh character.
    QTest::newRow("highlight-off") << false << QStringLiteral("|7");
}

void tst_FormUtilities::selectTextOnFocus()
{
    QFETCH(bool, highlight);
    QFETCH(QString, selection);

    // The setting belongs to an instance shared by the whole program. It has to be in place before
    // the focus event arrives.
    ApplicationSettings::Instance().SetHighlightSelText(highlight);
    QLineEdit txtVRM(QStringLiteral("AB12CDE"));
    // A caret at 2 matches neither expected result, so the test cannot pass if the focus event
    // does nothing.
    txtVRM.setCursorPosition(2);
    InstallSelectTextOnFocus(&txtVRM);

    // Sent straight to the box, so no window has to be shown or active. On focus by mouse a
    // QLineEdit does not select its text by itself, as it does on Tab, so a selection can only
    // come from the installed helper.
    QFocusEvent focusIn(QEvent::FocusIn, Qt::MouseFocusReason);
    QCoreApplication::sendEvent(&txtVRM, &focusIn);
    // Lets work queued by the focus event finish before the result is read.
    QCoreApplication::processEvents();
    // Released before the compare, because a failing QCOMPARE leaves the function at once and the
    // changed setting would reach later tests.
    ApplicationSettings::ReleaseInstance();

    QCOMPARE(SelectionOf(&txtVRM), selection);
}

void tst_FormUtilities::setTextBoxEditable_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("line") << QStringLiteral("line");
    QTest::newRow("plain") << QStringLiteral("plain");
    QTest::newRow("rich") << QStringLiteral("rich");
}

void tst_FormUtilities::setTextBoxEditable()
{
    QFETCH(QString, kind);

    QWidget form;
    const std::unique_ptr<QWidget> owned = MakeTextBox(kind, QStringLiteral("AB12CDE"));
    QWidget *box = owned.get();
    // Inside a parent the box has a position relative to the form, which the checks on y need.
    box->setParent(&form);
    box->move(10, 20);

    SetTextBoxEditable(false, box);
    QVERIFY(IsReadOnly(box));
    QVERIFY(!HasBorder(box));
    QVERIFY(box->font().bold());
    // A display field is read by the keyboard too: scrolled and copied.
    QCOMPARE(box->focusPolicy(), Qt::StrongFocus);
    // Losing its border moves the box down by one pixel, from 20 to 21. Getting it back moves it
    // up again, so switching back and forth must not let it drift.
    QCOMPARE(box->y(), 21);

    // Already without a border: not moved again.
    SetTextBoxEditable(false, box);
    QCOMPARE(box->y(), 21);

    SetTextBoxEditable(true, box);
    QVERIFY(!IsReadOnly(box));
    QVERIFY(HasBorder(box));
    QVERIFY(!box->font().bold());
    QCOMPARE(box->focusPolicy(), Qt::StrongFocus);
    QCOMPARE(box->y(), 20);
    // The border is already there, so this second call must not move the box up to 19.
    SetTextBoxEditable(true, box);
    QCOMPARE(box->y(), 20);

    // Takes the box out of the form again, so that the unique_ptr is its only owner.
    box->setParent(nullptr);
}

void tst_FormUtilities::otherControlsAreNoTextBoxes()
{
    QPushButton cmdOk;
    cmdOk.setObjectName(QStringLiteral("cmdOk"));
    // Each of the three helpers refuses a widget that is not a text box with an AppError instead
    // of ignoring it.
    QVERIFY_THROWS_EXCEPTION(AppError, SelectText(&cmdOk, true, false));
    QVERIFY_THROWS_EXCEPTION(AppError, SetTextBoxEditable(false, &cmdOk));
    QVERIFY_THROWS_EXCEPTION(AppError, InstallSelectTextOnFocus(&cmdOk));
}

void tst_FormUtilities::detailBoxShowsTheStartOfItsValue()
{
    const QString value = QStringLiteral("NORTHAMPTONSHIRE COUNTY COUNCIL PARKING SERVICES");
    QWidget form;
    auto *other = new QLineEdit(&form);
    auto *box = new QLineEdit(&form);
    box->setReadOnly(true);
    // Far too narrow for the value, so it matters which end of the text is in view.
    box->setFixedWidth(80);
    ShowAsDetailBox(box);
    // The second call is deliberate: setting up the same box twice must give the same result as
    // once.
    ShowAsDetailBox(box);
    form.show();
    // Keyboard focus needs an active window, so the test waits for that before it sends keys.
    form.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&form));

    box->setText(value);
    // QLineEdit itself puts the caret at the end after setText, which would scroll the start of a
    // long value out of view. The tool tip carries the whole value.
    QCOMPARE(box->cursorPosition(), 0);
    QCOMPARE(box->toolTip(), value);

    // Tab reaches it; the whole value is selected with the start in view.
    other->setFocus();
    QTest::keyClick(other, Qt::Key_Tab);
    QTRY_VERIFY(box->hasFocus());
    QTRY_COMPARE(box->selectedText(), value);
    // All is selected and yet the caret is at 0, so the selection runs backwards from the end.
    // These checks are repeated for a while, as the selection may follow the focus a little later.
    QTRY_COMPARE(box->cursorPosition(), 0);

    // An editable box is typed in as ever.
    box->setReadOnly(false);
    // The whole value is still selected from the step before. Without moving to the end and
    // dropping the selection, the X would replace it.
    box->end(false);
    QTest::keyClicks(box, QStringLiteral("X"));
    QCOMPARE(box->cursorPosition(), value.size() + 1);
}

void tst_FormUtilities::stripControlChars_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("stripped");

    // Blanks are trimmed first and control characters removed second. The tab shields the blank
    // behind it from the trimming, so the blank stays once the tab is gone.
    QTest::newRow("tab-then-blank-stays") << QStringLiteral("\t ab") << QStringLiteral(" ab");
    // The outer blanks go first, then the tab, and nothing is put in its place: a and b close up.
    QTest::newRow("blanks-trimmed-first") << QStringLiteral("  a\tb  ") << QStringLiteral("ab");
    QTest::newRow("line-ends") << QStringLiteral("\r\nabc\r\n") << QStringLiteral("abc");
    QTest::newRow("inner-blank-kept") << QStringLiteral("a b") << QStringLiteral("a b");
    QTest::newRow("empty") << QString() << QString();
}

void tst_FormUtilities::stripControlChars()
{
    QFETCH(QString, text);
    QFETCH(QString, stripped);
    QCOMPARE(StripControlChars(text), stripped);
}

void tst_FormUtilities::appendWithSeparator_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("addition");
    QTest::addColumn<QString>("separator");
    QTest::addColumn<QString>("result");

    const QString crlf = QStringLiteral("\r\n");
    // An empty text takes the addition alone, with no separator in front.
    QTest::newRow("empty-text") << QString() << QStringLiteral("Bad date") << crlf
                                << QStringLiteral("Bad date");
    // The separator depends on the text only: an empty addition still leaves one at the end.
    QTest::newRow("empty-addition")
        << QStringLiteral("Bad VRM") << QString() << crlf << QStringLiteral("Bad VRM\r\n");
    QTest::newRow("both") << QStringLiteral("Bad VRM") << QStringLiteral("Bad date") << crlf
                          << QStringLiteral("Bad VRM\r\nBad date");
}

void tst_FormUtilities::appendWithSeparator()
{
    QFETCH(QString, text);
    QFETCH(QString, addition);
    QFETCH(QString, separator);
    QFETCH(QString, result);

    // The text is changed in place, so it is both input and result.
    AppendWithSeparator(text, addition, separator);
    QCOMPARE(text, result);
}

void tst_FormUtilities::centreForm()
{
    QWidget form;
    form.resize(300, 200);
    CentreForm(&form);
    // Centring goes by the whole screen, not the part left free by task bars. On a screen of 1920
    // by 1080 at 0,0 the form lands at (1920 - 300) / 2 = 810 and (1080 - 200) / 2 = 440.
    const QRect screen = form.screen()->geometry();
    QCOMPARE(form.frameGeometry().x(), screen.x() + (screen.width() - 300) / 2);
    QCOMPARE(form.frameGeometry().y(), screen.y() + (screen.height() - 200) / 2);
}

// A tall window centred on an owner low on the screen, before the window
// manager has framed it: its title bar goes above it, and its lower edge (up
// to 8 pixels in the window managers in use) below it, both on the screen.
void tst_FormUtilities::centreOnALowOwnerLeavesRoomForTheFrame()
{
    QWidget owner;
    const QRect room = owner.screen()->availableGeometry();
    owner.resize(600, 400);
    // QRect::bottom() is the last row inside the area, so 1 is added to get the edge itself. The
    // owner's lower edge then lies exactly on the edge of the free area.
    owner.move(room.left() + 100, room.bottom() + 1 - 400);
    owner.show();
    QVERIFY(QTest::qWaitForWindowExposed(&owner));
    QWidget window;
    // Leaves 80 pixels of height to spare. In an area 1040 high the window is 960 tall, and
    // centred on the owner's middle at 840 it would reach from 360 to 1320, so it has to be moved
    // up.
    window.resize(800, room.height() - 80);
    CentreOnOwner(&window, &owner);
    QVERIFY2(window.y() + window.height() + 8 <= room.bottom() + 1,
             qPrintable(QString::number(window.y())));
    // At least 20 pixels must stay free above the window for its title bar.
    QVERIFY(window.y() >= room.top() + 20);
}

void tst_FormUtilities::keepWholeOnScreen_data()
{
    // Where the window is first put and its size, against the screen's room.
    QTest::addColumn<QPoint>("overhang");
    QTest::addColumn<QSize>("growth");
    QTest::addColumn<QPoint>("expected"); // its frame's corner, from the room's
    // An expected -1 stands for the far edge, right or bottom, and 0 for the near one. The empty
    // QSize is invalid, which selects the ordinary size of 300 by 200.
    QTest::newRow("past the bottom right") << QPoint(13, 13) << QSize() << QPoint(-1, -1);
    QTest::newRow("above and left") << QPoint(-40, -30) << QSize() << QPoint(0, 0);
    // Too large by 50 and 80 pixels. The whole frame must still end up inside the area, so moving
    // alone is not enough and the window has to shrink.
    QTest::newRow("larger than the screen") << QPoint(0, 0) << QSize(50, 80) << QPoint(0, 0);
}

void tst_FormUtilities::keepWholeOnScreen()
{
    QFETCH(QPoint, overhang);
    QFETCH(QSize, growth);
    QFETCH(QPoint, expected);
    QWidget window;
    const QRect room = window.screen()->availableGeometry();
    const QSize size = growth.isValid() ? room.size() + growth : QSize(300, 200);
    window.resize(size);
    // -1 along an axis: the window overhangs that far past the far edge.
    const auto start = [&](int overhangBy, int first, int last, int extent) {
        // A positive overhang is measured from the far edge: in rows 0 to 1039, a height of 200
        // and 13 give 1040 - 200 + 13 = 853, so the lower edge is 13 too far down. Zero or less is
        // measured from the near edge, so -30 starts 30 above it.
        return overhangBy > 0 ? last + 1 - extent + overhangBy : first + overhangBy;
    };
    window.move(start(overhang.x(), room.left(), room.right(), size.width()),
                start(overhang.y(), room.top(), room.bottom(), size.height()));
    // Called while the window is still hidden and its frame not yet known. The check after showing
    // is therefore repeated until the frame has settled inside the area.
    KeepWholeOnScreen(&window);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTRY_VERIFY2(room.contains(window.frameGeometry()),
                 qPrintable(QStringLiteral("%1,%2 %3x%4")
                                .arg(window.frameGeometry().x())
                                .arg(window.frameGeometry().y())
                                .arg(window.frameGeometry().width())
                                .arg(window.frameGeometry().height())));
    // Moved no further than it must: against the edge it went past.
    const QRect frame = window.frameGeometry();
    // Compares right edges where the far edge is expected and left edges otherwise; the next check
    // does the same for bottom and top.
    QCOMPARE(expected.x() < 0 ? frame.right() : frame.left(),
             expected.x() < 0 ? room.right() : room.left());
    QCOMPARE(expected.y() < 0 ? frame.bottom() : frame.top(),
             expected.y() < 0 ? room.bottom() : room.top());
}

// The class with Q_OBJECT is declared in this source file, so the code moc generates for it has to
// be included after it.
QUARN_TEST_MAIN(tst_FormUtilities)
#include "tst_FormUtilities.moc"
