/*
 * Two fixed lookups turn codes kept in log rows into display text: a hash table for process codes
 * and a switch for numeric levels. Neither holds state that changes after the first call, and
 * neither reports a failure: a code or level without an entry comes back as an empty string, so a
 * caller that needs some text must test for that.
 */
#include "foundation/LoggingGlobals.h"

#include <QHash>

namespace Quarn {

QString ProcessDescription(const QString &code)
{
    // Built once, on the first call, and only read afterwards; C++ guarantees that this
    // initialisation runs once even when threads race to it. A key listed twice would keep the
    // later text.
    static const QHash<QString, QString> names{
        {QStringLiteral("VQ3IMP"), QStringLiteral("Vehicle Enquiry Import")},
        {QStringLiteral("TBLMAINT"), QStringLiteral("Table Maintenance")},
        {QStringLiteral("AUTOEXEC"), QStringLiteral("Autoexecute Schedule Run")},
        {QStringLiteral("COMRUN"), QStringLiteral("Communication Session")},
        {QStringLiteral("VQ7EXP"), QStringLiteral("Keeper Response Export")},
        {QStringLiteral("DEBEXP"), QStringLiteral("Debit Statement Export")},
        {QStringLiteral("VQ7PRN"), QStringLiteral("Keeper Response Print")},
        {QStringLiteral("DEBPRN"), QStringLiteral("Debit Statement Print")},
        {QStringLiteral("VQ3AEX"), QStringLiteral("Keeper Response Admin Export")},
        {QStringLiteral("DEBAEX"), QStringLiteral("Debit Statement Admin Export")},
        // Two blanks: the name the log rows of this process have always carried.
        {QStringLiteral("VQ7AEX"), QStringLiteral("Keeper Response  Admin Export")},
        {QStringLiteral("EDIIN"), QStringLiteral("EDI Import (VQ3)")},
        {QStringLiteral("EDIOUT"), QStringLiteral("EDI Export (VQ7 and DEB)")},
        {QStringLiteral("QCOMST"), QStringLiteral("Quarn Communication Test")},
        {QStringLiteral("QVQ3"), QStringLiteral("Quarn Vehicle Keeper Request")},
        {QStringLiteral("QVQ7"), QStringLiteral("Quarn Vehicle Keeper Response")},
        {QStringLiteral("QPARAMS"), QStringLiteral("Quarn Parameter Request")},
        {QStringLiteral("CHGPWD"), QStringLiteral("Quarn Change Password")},
        {QStringLiteral("SMR"), QStringLiteral("Quarn System Message Request")},
        {QStringLiteral("SCTL"), QStringLiteral("Seeding Control References")},
        {QStringLiteral("DEB"), QStringLiteral("Quarn Debit Statement Request")},
        // Admin Functions clearing a communications lock that was left held.
        {QStringLiteral("CLRLCK"), QStringLiteral("Communications Lock Cleared")},
    };
    // QHash::value gives a default-constructed QString for a missing key and inserts nothing. The
    // match is exact, so "qvq3" finds nothing although "QVQ3" does.
    return names.value(code);
}

QString LogLevelName(int level)
{
    // Levels are compared as whole values, not tested as bits: 24, which is 8 and 16 together,
    // matches no case and gives the empty text.
    switch (level) {
    case 8:
        return QStringLiteral("Start");
    case 16:
        return QStringLiteral("End");
    case 128:
        return QStringLiteral("W");
    case 256:
        return QStringLiteral("E");
    case 512:
        return QStringLiteral("F");
    default:
        return QString();
    }
}

} // namespace Quarn
