#pragma once

#include "BatchFixture.h"
#include "store/LogLines.h"

#include <QStringList>

using namespace Qt::StringLiterals;

namespace Quarn {

// The reference data the import tests share: Acme Parking (AB123, no
// intermediary; 01PK with a 28-day cut-off and marked default, 02TR without
// a cut-off) and Castle Debt (CD456, intermediary X12; 03AB marked default).
inline void StoreImportEnquirers(BatchFixture &fixture,
                                 const QString &acmeFolder = {},
                                 const QString &castleFolder = {})
{
    fixture.StoredEnquirer(
        u"AB123"_s, u"Acme Parking"_s, u""_s, {{u"01PK"_s, 28, true}, {u"02TR"_s, 0}}, acmeFolder);
    fixture.StoredEnquirer(
        u"CD456"_s, u"Castle Debt"_s, u"X12"_s, {{u"03AB"_s, 0, true}}, castleFolder);
}

// The stored enquiries in key order, one text each: VRM, date of event,
// reference, hard copy, when entered, date of enquiry, enquirer, code,
// intermediary, enquirer name, code description, auto-import, test; Null
// shown as "<null>".
inline QStringList StoredEnquiryRows(BatchFixture &fixture)
{
    return fixture.Column(
        "SELECT IFNULL(VRM,'<null>')||'|'||IFNULL(Date_Of_Event,'<null>')||'|'"
        "||IFNULL(Enquiry_Reference,'<null>')||'|'||IFNULL(Hardcopy_Response,'<null>')||'|'"
        "||IFNULL(When_Entered,'<null>')||'|'||IFNULL(Date_Of_Enquiry,'<null>')||'|'"
        "||IFNULL(EnquirerId,'<null>')||'|'||IFNULL(EnquiryCode,'<null>')||'|'"
        "||IFNULL(IntermediaryId,'<null>')||'|'||IFNULL(EnquirerName,'<null>')||'|'"
        "||IFNULL(EnquiryCodeDesc,'<null>')||'|'||IFNULL(Auto_Import,'<null>')||'|'"
        "||IFNULL(IsTest,'<null>') FROM VQ3_Enquiries ORDER BY VQ3ID");
}

// The VRMs stored, in key order.
inline QStringList StoredVrmList(BatchFixture &fixture)
{
    return fixture.Column("SELECT VRM FROM VQ3_Enquiries ORDER BY VQ3ID");
}

// The lines of the run from the level given up, each as "level text"; the
// start line left out.
inline QStringList LogTexts(const LogLines &log, int fromLevel = 0)
{
    QStringList texts;
    for (const auto &line : log) {
        if (line->EventCode() == LogLines::StartLevel || line->EventCode() < fromLevel)
            continue;
        texts << QString::number(line->EventCode()) + QLatin1Char(' ') + line->EventText();
    }
    return texts;
}

// A line of fixed-width fields.
inline QByteArray FixedLine(const QStringList &fields, const QList<int> &widths)
{
    QByteArray line;
    for (qsizetype index = 0; index < widths.size(); ++index) {
        const QString field = index < fields.size() ? fields.at(index) : QString();
        line += field.leftJustified(widths.at(index), QLatin1Char(' '), true).toLatin1();
    }
    return line;
}

inline const QList<int> FixedLengthWidths{7, 8, 20, 1, 8, 8, 8, 5, 4, 3, 50};
inline const QList<int> BespokeWidths{7, 8, 2, 1, 2, 10, 5, 4, 3, 50};

} // namespace Quarn
