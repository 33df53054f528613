#include "workbench/TextInterner.h"

#include <gtest/gtest.h>
#include <vector>

using namespace tamrik;

// One string per spelling, letter case and blanks included, and a string
// handed out stays valid and the same while the table grows many times over.
TEST(TextInternerTest, OneStringPerSpellingThatNeverMoves) {
    TextInterner names;
    const QString& first = names.intern(u"Skriver");
    EXPECT_EQ(&names.intern(QStringLiteral("Skriver")), &first);
    EXPECT_NE(&names.intern(u"skriver"), &first);
    EXPECT_NE(&names.intern(u"Skriver "), &first);
    EXPECT_EQ(names.intern(u""), QString());

    std::vector<const QString*> handedOut;
    for (int i = 0; i < 5000; ++i) handedOut.push_back(&names.intern(QStringLiteral("Navn%1").arg(i)));
    for (int i = 0; i < 5000; ++i) {
        const QString text = QStringLiteral("Navn%1").arg(i);
        EXPECT_EQ(&names.intern(text), handedOut[size_t(i)]) << i;
        EXPECT_EQ(*handedOut[size_t(i)], text);
    }
    EXPECT_EQ(&names.intern(u"Skriver"), &first);
    EXPECT_EQ(first, QStringLiteral("Skriver"));
    EXPECT_EQ(names.size(), size_t(5004));
}
