#include "workbench/CollatedRanks.h"

#include <gtest/gtest.h>
#include <QLocale>

namespace tamrik {
namespace {

// Digits read as numbers whatever the locale; texts that read alike share a
// rank unless each distinct text is to keep its own, then by exact text.
TEST(NumberAwareRanksTest, DigitRunsCompareAsNumbers) {
    const std::vector<QString> texts = {"10", "9", "007", "7", "A10", "a2", "100", " 3"};
    struct Case {
        QLocale locale;
        bool distinct;
        std::vector<int> ranks;
    };
    const Case cases[] = {
        {QLocale::c(), false, {3, 2, 1, 1, 6, 5, 4, 0}},
        {QLocale::c(), true, {4, 3, 1, 2, 7, 6, 5, 0}},
        {QLocale(QLocale::NorwegianBokmal, QLocale::Norway), true, {4, 3, 1, 2, 7, 6, 5, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locale.name().toStdString() + (c.distinct ? " distinct" : " alike"));
        EXPECT_EQ(numberAwareRanks(texts, gridCollator(c.locale), c.distinct), c.ranks);
    }
}

}  // namespace
}  // namespace tamrik
