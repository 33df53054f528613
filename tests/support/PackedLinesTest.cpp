#include "support/PackedLines.h"

#include <gtest/gtest.h>

namespace tamrik {
namespace {

// Whatever a line holds comes back as it was, and an empty file stays
// apart from a file of one empty line.
TEST(PackedLinesTest, GivesBackEveryLineExactly) {
    const QChar loneSurrogate(char16_t(0xD800));
    const std::vector<QStringList> files = {
        {},
        {QString()},
        {QString(), QString()},
        {QStringLiteral("[General]"), QStringLiteral("Navn=Kasse 1"), QString(), QStringLiteral("; slutt")},
        {QStringLiteral("Verdi=to\nlinjer"), QStringLiteral("CR\ralene"), QStringLiteral("  blanke  ")},
        {QStringLiteral("Tegn=") + loneSurrogate + QStringLiteral("æøå€"), QString(1, QChar(u'\0'))},
    };
    for (const QStringList& lines : files) {
        const PackedLines packed(lines);
        EXPECT_EQ(packed.unpacked(), lines);
        EXPECT_EQ(packed.size(), lines.size());
        EXPECT_EQ(packed, PackedLines(lines));
    }
    EXPECT_FALSE(PackedLines({QStringLiteral("ab"), QStringLiteral("c")}) ==
                 PackedLines({QStringLiteral("a"), QStringLiteral("bc")}));
}

}  // namespace
}  // namespace tamrik
