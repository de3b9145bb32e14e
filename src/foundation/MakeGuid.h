#pragma once

#include <QString>

namespace Quarn {

// A new GUID as 38 characters: braces around upper-case hexadecimal digits
// in groups of 8-4-4-4-12 separated by hyphens.
QString NewGuidString();

} // namespace Quarn
