#pragma once

#include <QString>

namespace Quarn {

// Decides whether a vehicle registration mark has one of the formats the
// enquiry service accepts. Validate returns the normalised mark (no blanks,
// upper case) when it is valid, otherwise a message that begins with ":".
// A check keeps nothing in the object, so one object serves every mark.
class VRM
{
public:
    QString Validate(const QString &mark);
};

// The program-wide checker behind ValidateVRM, created on first use.
VRM &GlobalVRM();
// Releases the program-wide checker; ReleaseGlobals does so with the other
// program-wide objects. A later use creates a new one.
void ReleaseGlobalVRM();
bool GlobalVRMExists();

} // namespace Quarn
