#include "support/PackedLines.h"

#include <gtest/gtest.h>

namespace tamrik {
namespace {

// Whatever a line holds comes back as it was, held compact or wide, and an
// empty file stays apart from a file of one empty line.
TEST(PackedLinesTest, GivesBackEveryLineExactlyHoweverItIsHeld) {
    const QChar loneSurrogate(char16_t(0xD800));
    const struct {
        QStringList lines;
        bool compact;
    } files[] = {
        {{}, true},
        {{QString()}, true},
        {{QString(), QString()}, true},
        {{QStringLiteral("[General]"), QStringLiteral("Navn=Kasse 1"), QString(), QStringLiteral("; slutt")},
         true},
        {{QStringLiteral("Verdi=to\nlinjer"), QStringLiteral("CR\ralene"), QStringLiteral("  blanke  ")},
         true},
        {{QStringLiteral("Navn=Blåbærsyltetøy"), QStringLiteral("ÿ\u00A0"), QString(1, QChar(u'\0'))}, true},
        {{QStringLiteral("Valuta=€"), QStringLiteral("Navn=Blåbær")}, false},
        {{QStringLiteral("Tegn=") + loneSurrogate}, false},
    };
    for (const auto& file : files) {
        const PackedLines packed(file.lines);
        EXPECT_EQ(packed.isWide(), !file.compact) << file.lines.join('|').toStdString();
        EXPECT_EQ(packed.unpacked(), file.lines);
        EXPECT_EQ(packed.size(), file.lines.size());

        // The wide form reads each line in place and equals the compact one.
        const PackedLines wide = packed.widened();
        ASSERT_TRUE(wide.isWide());
        for (qsizetype i = 0; i < file.lines.size(); ++i) EXPECT_EQ(wide.line(i), file.lines[i]);
        EXPECT_EQ(wide, packed);
        EXPECT_EQ(packed, wide);
        EXPECT_EQ(wide.kept(), packed);
        EXPECT_EQ(wide.kept().isWide(), !file.compact);
    }
    // Lines are told apart by where they end, not only by their text.
    EXPECT_FALSE(PackedLines({QStringLiteral("ab"), QStringLiteral("c")}) ==
                 PackedLines({QStringLiteral("a"), QStringLiteral("bc")}));
    EXPECT_FALSE(PackedLines({QStringLiteral("å")}) == PackedLines({QStringLiteral("a")}));
}

}  // namespace
}  // namespace tamrik
