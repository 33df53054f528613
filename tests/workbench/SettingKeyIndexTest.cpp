/*
 * Tests SettingKeyIndex, which hands out positions for section/name keys, with an optional type.
 * The caller keeps the key texts: the index reads them back through textsOf, so a key must be
 * appended to the caller's list whenever findOrAdd reports it added. Keys compare trimmed, in any
 * letter case including non-ASCII letters, and section and name are never run together.
 */
#include "workbench/SettingKeyIndex.h"

#include <gtest/gtest.h>
#include <QString>
#include <vector>

using namespace tamrik;

// Positions follow the order of first addition. "AB"/"C" and "A"/"BC" get 2 and 3, so the two
// parts are never joined. An empty section is a key of its own. find returns -1 for a name that
// only differs by a missing letter.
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

// With a type the key is that of a row in the settings table: the same
// section and name under another type is another key.
TEST(SettingKeyIndex, TypedKeysMeetOnlyUnderTheirOwnType) {
    struct Key {
        QString type, section, name;
    };
    std::vector<Key> keys;
    SettingKeyIndex index;
    const auto textsOf = [&keys](int i) {
        const Key& k = keys[size_t(i)];
        return SettingKeyIndex::Texts{k.section, k.name, k.type};
    };
    const auto add = [&](const QString& type, const QString& section, const QString& name) {
        bool added = false;
        const int at = index.findOrAddTyped(type, section, name, textsOf, added);
        if (added) keys.push_back({type, section, name});
        return at;
    };
    // Leading and trailing blanks and letter case are ignored in the type as well. A key with a
    // type and the same key without one never meet, even in one index.
    EXPECT_EQ(add("TamrikPOS.ini", "Printer", "Navn"), 0);
    EXPECT_EQ(add("Registeret", "Printer", "Navn"), 1);
    EXPECT_EQ(add(" registeret", "PRINTER", "navn "), 1);
    EXPECT_EQ(add("TAMRIKPOS.INI", "printer", "NAVN"), 0);
    EXPECT_EQ(index.findTyped(u"Registeret", u"Printer", u"Port", textsOf), -1);
    EXPECT_EQ(index.find(u"Printer", u"Navn", textsOf), -1);  // a key without a type is another key again
}
