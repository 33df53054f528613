/*
 * Tests TillList, which throws on every use until empty() opens it, keeps rows in append order
 * behind a cursor (first, next, eof, current), and leaves the cursor on the row just appended.
 * find only looks a row up by its two number strings, while locate also moves the cursor, and only
 * on a hit. The free functions sameTillNumbers and tillNumbersHash must agree: numbers match when
 * each, trimmed, equals the other ignoring case.
 */
#include "data/TillList.h"

#include "data/TillNumbers.h"
#include "support/Error.h"
#include "testsupport/TillFixtures.h"

#include <gtest/gtest.h>

using namespace tamrik;
using tamrik::testing::till;

TEST(TillList, EveryOperationFailsWhileClosed) {
    TillList list;
    EXPECT_FALSE(list.isOpen());
    EXPECT_THROW(list.first(), Error);
    EXPECT_THROW((void)list.eof(), Error);
    EXPECT_THROW((void)list.append(till(1, "10", "1")), Error);
    EXPECT_THROW(list.locate("10", "1"), Error);
    EXPECT_THROW((void)list.current(), Error);
}

TEST(TillList, WalksInAppendOrderAndEmptyingReopens) {
    TillList list;
    // empty() both clears the list and opens it; nothing before it succeeds.
    list.empty();
    list.first();
    EXPECT_TRUE(list.eof()) << "going to the first row of an empty list is past the end";

    ASSERT_TRUE(list.append(till(7, "20", "2")));
    ASSERT_TRUE(list.append(till(5, "10", "1")));
    QStringList seen;
    for (list.first(); !list.eof(); list.next()) seen << list.current().Ik_Avdelingsnummer;
    EXPECT_EQ(seen, QStringList({"20", "10"}));

    list.empty();
    EXPECT_TRUE(list.isOpen());
    EXPECT_EQ(list.count(), 0);
}

TEST(TillList, KeepsTheNumbersAsStoredAndNamesThemTrimmed) {
    TillList list;
    list.empty();
    // The trailing blank is how a padded char(n) column hands the number over.
    ASSERT_TRUE(list.append(till(42, "10 ", "3")));
    EXPECT_EQ(list.current().departmentForMessages(), "10") << "messages name the department trimmed";
    EXPECT_EQ(list.current().Ik_Avdelingsnummer, "10 ") << "stored untrimmed";
}

TEST(TillNumbers, CompareWholeTrimmedNumbersIgnoringCase) {
    const struct {
        QString avd, kasse, otherAvd, otherKasse;
        bool same;
    } cases[] = {
        {"10", "A1", "10", "a1", true},
        // A char(n) column pads the number.
        {"10 ", "b2 ", " 10", "b2", true},
        {"Østby", "Å3", "ØSTBY", "å3", true},
        {"10", "A1", "1", "A1", false},
        {"10", "A1", "10", "A", false},
        {"100", "1", "10", "01", false},
        {"10", "1", "1", "10", false},
    };
    // Each case runs both ways round, so the comparison must be symmetric, and matching pairs must
    // hash alike.
    for (const auto& c : cases) {
        const std::string name =
            (c.avd + u'/' + c.kasse + QStringLiteral(" ~ ") + c.otherAvd + u'/' + c.otherKasse).toStdString();
        // "100"/"1" against "10"/"01", and "10"/"1" against "1"/"10", run together to the same
        // text, so they differ only because each number is compared whole and on its own.
        EXPECT_EQ(sameTillNumbers(c.avd, c.kasse, c.otherAvd, c.otherKasse), c.same) << name;
        EXPECT_EQ(sameTillNumbers(c.otherAvd, c.otherKasse, c.avd, c.kasse), c.same) << name;
        if (c.same) {
            EXPECT_EQ(tillNumbersHash(c.avd, c.kasse), tillNumbersHash(c.otherAvd, c.otherKasse)) << name;
        }
    }
}

TEST(TillList, FindsByNumbersAndOnlyLocateMoves) {
    TillList list;
    list.empty();
    ASSERT_TRUE(list.append(till(1, "10", "A1")));
    ASSERT_TRUE(list.append(till(2, "10", "b2 ")));
    ASSERT_TRUE(list.append(till(3, "100", "1")));

    // "B2" matches the stored "b2 " only through both trimming and ignoring case.
    const TillRow* found = list.find("10", "B2");
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->Ik_Ku_Id, 2);
    // "1" does not match "10" as a prefix.
    EXPECT_EQ(list.find("1", "A1"), nullptr);
    EXPECT_EQ(list.current().Ik_Ku_Id, 3) << "find leaves the current till";

    EXPECT_FALSE(list.locate("10", "A"));
    EXPECT_EQ(list.current().Ik_Ku_Id, 3) << "a miss leaves the current till";
    // A hit moves the cursor even though " 10" and "a1" differ from the stored "10" and "A1" in
    // blank and case.
    EXPECT_TRUE(list.locate(" 10", "a1"));
    EXPECT_EQ(list.current().Ik_Ku_Id, 1);
}

TEST(TillList, RefusesASecondRowForTheSameTill) {
    TillList list;
    list.empty();
    ASSERT_TRUE(list.append(till(1, "10", "1")));
    // A row is refused when its Ik_Ku_Id and trimmed third value repeat an existing row, even
    // under another second value; a new Ik_Ku_Id with the same two numbers is taken.
    EXPECT_FALSE(list.append(till(1, "10", "1")));
    EXPECT_FALSE(list.append(till(1, "11", "1 "))) << "the till filter trims, so these are one till";
    EXPECT_TRUE(list.append(till(2, "10", "1"))) << "another department";
    EXPECT_EQ(list.count(), 2);
}
