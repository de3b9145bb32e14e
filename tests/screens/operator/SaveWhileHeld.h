#pragma once

#include "VQ3ScreenFixture.h"

#include <QtTest>

#include <memory>

namespace Quarn {

// The typist's save while another program holds the database: the first
// enquiry keyed in, and what the screen must hold once its save has failed.

inline int StoredCount(ScreenFixture &fixture, const QString &vrm)
{
    return QueryValue(*fixture.database,
                      Sql("SELECT COUNT(*) FROM VQ3_Enquiries WHERE VRM=") + Sql::Text(vrm))
        .toInt();
}

// The enquiries screen over the seeded enquiries, the first enquiry of the
// morning keyed in (AB51ABC, reference FIRST), not yet saved.
inline std::unique_ptr<frmVQ3> FirstEnquiryKeyedIn(VQ3ScreenFixture &fixture)
{
    fixture.SeedEnquiries();
    auto screen = fixture.Open();
    Click(screen.get(), QStringLiteral("cmdAdd"));
    Type(screen.get(), QStringLiteral("txtVRM"), QStringLiteral("AB51ABC"));
    Type(screen.get(), QStringLiteral("txtReference"), QStringLiteral("FIRST"));
    return screen;
}

// After a save that failed past the wait, once the other program has let
// go: the first enquiry is still on the form and nothing is stored; saved
// again, it is stored once, and the one typed on (CD52DEF) never was.
inline void FirstStillOnTheFormThenSavedOnce(VQ3ScreenFixture &fixture, QWidget *screen)
{
    QCOMPARE(fixture.TakeBoxes(), QStringList());
    QCOMPARE(Text(screen, QStringLiteral("txtVRM")), QStringLiteral("AB51ABC"));
    QCOMPARE(Text(screen, QStringLiteral("txtReference")), QStringLiteral("FIRST"));
    QCOMPARE(StoredCount(fixture, QStringLiteral("AB51ABC")), 0);
    QCOMPARE(StoredCount(fixture, QStringLiteral("CD52DEF")), 0);
    Click(screen, QStringLiteral("cmdSave"));
    QCOMPARE(fixture.TakeBoxes(), QStringList());
    QCOMPARE(StoredCount(fixture, QStringLiteral("AB51ABC")), 1);
    QCOMPARE(StoredCount(fixture, QStringLiteral("CD52DEF")), 0);
}

} // namespace Quarn
