#pragma once

#include "ProgramCopy.h"

#include <QHash>
#include <QSet>
#include <QTest>

namespace Quarn {

// Each enquiry of the installation stored once, answered, and sent in one
// batch: a batch whose answer never reached the database goes again under
// the control reference it was first sent with, which the service knows it
// by.
inline void VerifySentOnce(const Installation &installation, const QuarnServerDouble &server)
{
    QCOMPARE(installation
                 .Stored("SELECT COUNT(DISTINCT VRM) || '/' || COUNT(*) FROM "
                         "VQ3_Enquiries")
                 .toString(),
             u"3/3"_s);
    QCOMPARE(installation
                 .Stored("SELECT COUNT(*) FROM VQ3_Enquiries WHERE When_Sent IS NOT NULL AND "
                         "Response_Received<>0")
                 .toInt(),
             3);
    QCOMPARE(installation.Stored("SELECT COUNT(*) FROM VQ7_Responses").toInt(), 3);
    QHash<QString, QSet<qint32>> references;
    for (const ReceivedRequest &request : server.RequestsOf(u"VQ3Enquiry"_s)) {
        for (const ReceivedEnquiry &enquiry : request.enquiries)
            references[enquiry.vrm + u':' + enquiry.enquiryReference].insert(
                request.controlReference);
    }
    QCOMPARE(references.size(), 3);
    for (auto sent = references.cbegin(); sent != references.cend(); ++sent)
        QVERIFY2(sent.value().size() == 1, qPrintable(sent.key()));
}

} // namespace Quarn
