#pragma once

#include <string_view>

namespace tamrik::tds {

// Text comparison as Latin1_General_CI_AS with ANSI padding: trailing
// blanks do not count, letter case does not count (æøå as ÆØÅ), accents do
// (å is not a). Order beyond equality is by case-folded code point, which
// is not SQL Server's dictionary order.
int compareCiAs(std::u16string_view a, std::u16string_view b);
inline bool equalCiAs(std::u16string_view a, std::u16string_view b) { return compareCiAs(a, b) == 0; }

}  // namespace tamrik::tds
