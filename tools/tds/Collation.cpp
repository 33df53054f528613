#include "tds/Collation.h"

#include <QString>

namespace tamrik::tds {

namespace {

std::u16string_view withoutTrailingBlanks(std::u16string_view text) {
    while (!text.empty() && text.back() == u' ') text.remove_suffix(1);
    return text;
}

}  // namespace

int compareCiAs(std::u16string_view a, std::u16string_view b) {
    a = withoutTrailingBlanks(a);
    b = withoutTrailingBlanks(b);
    const QStringView left(a.data(), static_cast<qsizetype>(a.size()));
    const QStringView right(b.data(), static_cast<qsizetype>(b.size()));
    return left.compare(right, Qt::CaseInsensitive);
}

}  // namespace tamrik::tds
