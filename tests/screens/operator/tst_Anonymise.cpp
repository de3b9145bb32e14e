/*
 * Checks how a keeper response is made anonymous: which fields are overwritten with a dated
 * marker, which are emptied, which stay, and how the audit line joins the comment. The cases fill
 * a response in memory, pass it to AnonymiseResponse with a fixed user, date and reason, and
 * compare the keeper's fields as one list. No database is involved.
 */
#include "TestMain.h"
#include "records/VQ7.h"
#include "screens/operator/Anonymise.h"

using namespace Quarn;
using namespace Qt::StringLiterals;

namespace {

const QDate Today(2016, 3, 5);
// Written out by hand and not made with AnonymisedMarker, so the cases also pin the date format.
const QString Marker = u"{Anonymised 05-Mar-16}"_s;

// A keeper response as received: everything that names or places the keeper.
void FillKeeper(VQ7 &response)
{
    response.SetVRM(u"AB12CDE"_s);
    response.SetEnquiryReference(u"REF1"_s);
    response.SetMake(u"FORD"_s);
    response.SetKeeperNameCode(u"P"_s);
    response.SetTitle(u"MR"_s);
    response.SetKeeperTitleCode(u"1"_s);
    response.SetKeeperName1(u"SMITH"_s);
    response.SetKeeperName2(u"JOHN"_s);
    response.SetKeeperAddress1(u"1 HIGH STREET"_s);
    response.SetKeeperAddress2(u"NEWTOWN"_s);
    response.SetKeeperPostTown(u"LEEDS"_s);
    response.SetKeeperPostCode(u"LS1 1AA"_s);
}

// The order matters, as the expected lists below match it by position: the third entry is the
// first keeper name, the last the post code. A null and an empty string compare equal here.
QStringList KeeperFields(const VQ7 &response)
{
    return {response.Title(),
            response.KeeperTitleCode(),
            response.KeeperName1(),
            response.KeeperName2(),
            response.CompanyName(),
            response.OtherName(),
            response.KeeperAddress1(),
            response.KeeperAddress2(),
            response.KeeperAddress3(),
            response.KeeperAddress4(),
            response.KeeperPostTown(),
            response.KeeperPostCode()};
}

} // namespace

class tst_Anonymise : public QObject
{
    Q_OBJECT

private slots:
    void markerAndAuditLine()
    {
        QCOMPARE(AnonymisedMarker(Today), Marker);
        // The spaces around the reason are trimmed in the audit line.
        QCOMPARE(AnonymisedAuditLine(u"OPERATOR"_s, Today, u"  Not needed  "_s),
                 u"Made anonymous by OPERATOR on 05-Mar-16, Reason: Not needed"_s);
    }

    // Names are replaced where there were names; the address always; the
    // title, its code and the post code go; nothing else changes.
    void personKeeper()
    {
        VQ7 response;
        FillKeeper(response);
        AnonymiseResponse(response, u"OPERATOR"_s, Today, u"Not needed"_s);
        QCOMPARE(KeeperFields(response),
                 (QStringList{QString(),
                              QString(),
                              Marker,
                              Marker,
                              QString(),
                              QString(),
                              Marker,
                              Marker,
                              Marker,
                              Marker,
                              Marker,
                              QString()}));
        QCOMPARE(response.VRM(), u"AB12CDE"_s);
        QCOMPARE(response.EnquiryReference(), u"REF1"_s);
        QCOMPARE(response.Make(), u"FORD"_s);
        QCOMPARE(response.KeeperNameCode(), u"P"_s);
        // There was no comment before, so the audit line stands alone, without a leading line
        // break.
        QCOMPARE(response.Comment(),
                 u"Made anonymous by OPERATOR on 05-Mar-16, Reason: Not needed"_s);
    }

    // Only the company name was set, so it alone of the names gets the marker. The post town is
    // null beforehand and is still overwritten, like the rest of the address.
    void companyKeeper()
    {
        VQ7 response;
        response.SetCompanyName(u"ACME LTD"_s);
        response.SetKeeperPostTown(QString());
        AnonymiseResponse(response, u"OPERATOR"_s, Today, u"Audit"_s);
        QCOMPARE(KeeperFields(response),
                 (QStringList{QString(),
                              QString(),
                              QString(),
                              QString(),
                              Marker,
                              QString(),
                              Marker,
                              Marker,
                              Marker,
                              Marker,
                              Marker,
                              QString()}));
    }

    // The old comment, a line break and the audit line, of which the last
    // 255 characters are kept.
    void commentKeepsItsLastCharacters()
    {
        VQ7 response;
        // 250 characters, with the line break's 2 and the audit line's 54 make 306. Keeping 255
        // drops the first 51, all from the run of a's, so the b's must survive whole.
        const QString old = QString(240, QLatin1Char('a')) + QString(10, QLatin1Char('b'));
        response.SetComment(old);
        AnonymiseResponse(response, u"OPERATOR"_s, Today, u"Audit"_s);
        const QString audit = AnonymisedAuditLine(u"OPERATOR"_s, Today, u"Audit"_s);
        const QString whole = old + u"\r\n"_s + audit;
        QCOMPARE(response.Comment().size(), ResponseCommentLength);
        QCOMPARE(response.Comment(), whole.right(ResponseCommentLength));
        QVERIFY(response.Comment().endsWith(u"bbbbbbbbbb\r\n"_s + audit));
    }
};

// The test class is declared in a .cpp file, so the .moc include after this must stay, or its
// meta-object code is missing at link time.
QUARN_TEST_GUILESS_MAIN(tst_Anonymise)
#include "tst_Anonymise.moc"
