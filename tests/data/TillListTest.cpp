#include "data/TillList.h"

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
    ASSERT_TRUE(list.append(till(42, "10 ", "3")));
    EXPECT_EQ(list.current().departmentForMessages(), "10") << "messages name the department trimmed";
    EXPECT_EQ(list.current().Ik_Avdelingsnummer, "10 ") << "stored untrimmed";
}

TEST(TillList, SearchComparesWholeTrimmedValuesIgnoringCase) {
    TillList list;
    list.empty();
    ASSERT_TRUE(list.append(till(1, "10", "A1")));
    ASSERT_TRUE(list.append(till(2, "10", "b2 ")));
    ASSERT_TRUE(list.append(till(3, "Østby", "Å3")));
    ASSERT_TRUE(list.append(till(4, "100", "1")));

    const struct {
        QString avd, kasse;
        int foundKuId;  // 0: not found
    } cases[] = {
        // A char(n) column pads the number: "b2 " is till b2.
        {"10", "a1", 1},    {"10", "A1", 1}, {"10", "b2", 2}, {"10 ", " b2 ", 2},
        {"ØSTBY", "å3", 3}, {"1", "A1", 0},  {"10", "A", 0},  {"100", "1", 4},
    };
    for (const auto& c : cases) {
        list.moveTo(3);
        const bool found = list.locate(c.avd, c.kasse);
        EXPECT_EQ(found, c.foundKuId != 0) << c.avd.toStdString() << "/" << c.kasse.toStdString();
        EXPECT_EQ(list.current().Ik_Ku_Id, found ? c.foundKuId : 4) << "a miss leaves the current till";
    }
}

TEST(TillList, RefusesASecondRowForTheSameTill) {
    TillList list;
    list.empty();
    ASSERT_TRUE(list.append(till(1, "10", "1")));
    EXPECT_FALSE(list.append(till(1, "10", "1")));
    EXPECT_FALSE(list.append(till(1, "11", "1 "))) << "the till filter trims, so these are one till";
    EXPECT_TRUE(list.append(till(2, "10", "1"))) << "another department";
    EXPECT_EQ(list.count(), 2);
}
