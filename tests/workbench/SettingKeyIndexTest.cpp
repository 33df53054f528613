#include "workbench/SettingKeyIndex.h"

#include <gtest/gtest.h>
#include <QString>
#include <vector>

using namespace tamrik;

TEST(SettingKeyIndex, KeysMeetTrimmedAndWhateverTheLetterCaseButNeverAcrossTheirBoundary) {
    std::vector<std::pair<QString, QString>> keys;
    SettingKeyIndex index;
    const auto textsOf = [&keys](int i) {
        return SettingKeyIndex::Texts{keys[size_t(i)].first, keys[size_t(i)].second};
    };
    const auto add = [&](const QString& section, const QString& name) {
        bool added = false;
        const int at = index.findOrAdd(section, name, textsOf, added);
        if (added) keys.emplace_back(section, name);
        return at;
    };
    const struct {
        QString section, name;
        int position;
    } cases[] = {
        {"Kasse", "Skriver", 0},
        {" KASSE ", "skriver\t", 0},
        {QString::fromUtf8("Skjærm"), QString::fromUtf8("Æ"), 1},
        {QString::fromUtf8("SKJÆRM"), QString::fromUtf8("æ"), 1},
        {"AB", "C", 2},
        {"A", "BC", 3},
        {"Kasse", "Skriver2", 4},
        {"", "Skriver", 5},
    };
    for (const auto& c : cases)
        EXPECT_EQ(add(c.section, c.name), c.position)
            << c.section.toStdString() << "/" << c.name.toStdString();
    EXPECT_EQ(index.size(), 6);
    EXPECT_EQ(index.find(u"kasse", u"SKRIVER", textsOf), 0);
    EXPECT_EQ(index.find(u"Kasse", u"Skrive", textsOf), -1);
}
