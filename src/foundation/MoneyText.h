#pragma once

#include <QString>

#include <cstdint>

namespace Quarn {

// Debit statements are charged in pounds sterling, so their amounts are shown
// and printed as pounds with the UK's separators ("£1,234.50") whatever the
// workstation's regional settings say: another currency symbol or a decimal
// comma would misstate the sum. Amounts are held in ten-thousandths of a
// pound and rounded half away from zero to whole pence. Export files keep
// their own fixed formats.
QString PoundsText(std::int64_t tenThousandths);
// The same figures without the symbol, for a column already headed in pounds:
// "1,234.50".
QString PoundsFigures(std::int64_t tenThousandths);

} // namespace Quarn
