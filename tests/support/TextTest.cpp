/*
 * Checks the text helpers against tables of inputs and expected outputs: trimming, putting control
 * characters onto one line, case-insensitive comparison of Norwegian letters, and date/time
 * patterns.
 */
#include "support/Text.h"

#include <gtest/gtest.h>

using namespace tamrik;

// Only characters with codes up to 32 are dropped, and only from either end, so the blank inside
// "a b" stays.
TEST(Trim, RemovesBlanksAndControlCharactersOnly) {
    const struct {
        QString in;
        QString out;
    } cases[] = {
        {"", ""},
        {"   ", ""},
        {" \t a b \r\n", "a b"},
        {QString(QChar(0)) + "x" + QChar(31), "x"},
        {QString(QChar(0xA0)) + "x", QString(QChar(0xA0)) + "x"},  // no-break space is not <= 32
        {"æøå ", "æøå"},
    };
    for (const auto& c : cases) EXPECT_EQ(text::trimmed(c.in), c.out) << c.in.toStdString();
}

TEST(EscapedControls, KeepsTextOnOneLine) {
    const struct {
        QString in;
        QString out;
    } cases[] = {
        {"avd. 10 kasse 2", "avd. 10 kasse 2"},
        {"C:\\Prog\\tmp.ini æøå %1", "C:\\Prog\\tmp.ini æøå %1"},
        {"10\n!! x", "10\\n!! x"},
        {"a\r\nb\tc", "a\\r\\nb\\tc"},
        {QString("x") + QChar(0) + QChar(0x1b) + QChar(0x7f) + QChar(0x85), "x\\x00\\x1b\\x7f\\x85"},
        {QString("x") + QChar(0x2028) + QChar(0x2029) + "y", "x\\u2028\\u2029y"},
        {QString("10") + QChar(0x202E) + "1/" + QChar(0x200B) + "2", "10\\u202e1/\\u200b2"},
    };
    for (const auto& c : cases) EXPECT_EQ(text::escapedControls(c.in), c.out) << c.in.toStdString();
}

TEST(CaseFolding, NorwegianLettersMatchTheirCapitals) {
    EXPECT_TRUE(text::equalsIgnoringCase(u"ÆØÅ a1", u"æøå A1"));
    EXPECT_FALSE(text::equalsIgnoringCase(u"a1", u"a1 "));
    EXPECT_EQ(text::folded(u"KASSE Ø"), text::folded(u"kasse ø"));
}

// The separator comes from text::timeSeparator(), so these expectations hold whatever it returns.
// In "dd.mm.yy", mm is the month, giving 12.
TEST(DateFormat, PatternsWriteLeadingZerosAndCopyOtherCharacters) {
    const QDateTime when(QDate(2024, 3, 5), QTime(14, 7, 9));
    const QString sep = text::timeSeparator();
    EXPECT_EQ(text::formatDateTime(text::kFileHeaderTimePattern, when), "05.03.2024 14" + sep + "07");
    EXPECT_EQ(text::formatDateTime(text::kLogTimePattern, when), "05.03.24 14" + sep + "07" + sep + "09");
    EXPECT_EQ(text::formatDateTime("dd.mm.yy", QDateTime(QDate(2009, 12, 31), QTime(0, 0))), "31.12.09");
}
