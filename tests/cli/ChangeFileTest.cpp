#include "cli/ChangeFile.h"

#include <gtest/gtest.h>

using namespace tamrik;
using namespace tamrik::cli;

// This input covers spaces trimmed around fields and inside the till, doubled quotes inside a
// quoted field becoming one quote, a comma kept inside quotes, actions read without regard to
// case, and CRLF and LF endings mixed in one file.
TEST(ChangeFile, ReadsEveryActionWithQuotesDefaultsAndStarTill) {
    const QByteArray csv =
        "\xEF\xBB\xBFtill,section,setting,action,value\r\n"
        "10/1, Printer , Navn ,set,\"Epson, \"\"T20\"\"\"\n"
        "\n"
        "*,Display,Linje2,SET-EXISTING,\"to; linjer\"\n"
        " 20 / 3 ,Scanner,Prefiks,remove,\n"
        "*,Scanner,Prefiks,keep,\n";
    const std::vector<ChangeLine> lines = ChangeFile::parse(csv);
    ASSERT_EQ(lines.size(), 4u);

    EXPECT_EQ(lines[0].lineNumber, 2);
    ASSERT_TRUE(lines[0].till);
    EXPECT_EQ(lines[0].till->text(), "10/1");
    // With no type column, every line gets the TamrikPOS.ini type.
    EXPECT_EQ(lines[0].type, "TamrikPOS.ini");
    EXPECT_EQ(lines[0].section, "Printer");
    EXPECT_EQ(lines[0].setting, "Navn");
    EXPECT_EQ(lines[0].action, ChangeAction::Set);
    EXPECT_EQ(lines[0].value, "Epson, \"T20\"");

    EXPECT_EQ(lines[1].lineNumber, 4);  // the blank line counts
    EXPECT_FALSE(lines[1].till);
    EXPECT_EQ(lines[1].action, ChangeAction::SetExisting);
    EXPECT_EQ(lines[1].value, "to; linjer");

    EXPECT_EQ(lines[2].lineNumber, 5);
    EXPECT_EQ(lines[2].till->text(), "20/3");
    EXPECT_EQ(lines[2].action, ChangeAction::Remove);
    EXPECT_EQ(lines[3].action, ChangeAction::Keep);
}

TEST(ChangeFile, TypeColumnTakesTheTwoKindsOfSetting) {
    const auto lines = ChangeFile::parse(
        "till,type,section,setting,action,value\n"
        "*,registeret,HKLM,Sti,set,x\n"
        "*,,A,B,set,y\n");
    // The type is matched without regard to case and stored as Registeret; an empty type falls
    // back to TamrikPOS.ini.
    EXPECT_EQ(lines[0].type, "Registeret");
    EXPECT_EQ(lines[1].type, "TamrikPOS.ini");
}

struct BadFile {
    const char* name;
    QByteArray csv;
    const char* message;  // part of the message
};

class ChangeFileFaults : public ::testing::TestWithParam<BadFile> {};

TEST_P(ChangeFileFaults, NameLineAndField) {
    try {
        ChangeFile::parse(GetParam().csv);
        // Reached only if parse returns, which fails the case.
        FAIL() << "accepted";
    } catch (const UsageError& e) {
        EXPECT_TRUE(e.message().contains(QString::fromUtf8(GetParam().message))) << e.message().toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ChangeFileFaults,
    ::testing::Values(
        BadFile{"Empty", "", "tom"},
        BadFile{"MissingAction", "till,section,setting,value\n*,A,B,x\n",
                "linje 1, felt action: kolonnen mangler"},
        BadFile{"MissingValueForSet", "till,section,setting,action\n*,A,B,set\n", "linje 2, felt value"},
        BadFile{"UnknownColumn", "till,section,settting,action,value\n", "felt settting: ukjent kolonne"},
        BadFile{"TwiceTheSameColumn", "till,section,setting,action,value,Till\n",
                "felt till: kolonnen står to ganger"},
        BadFile{"BadAction", "till,section,setting,action,value\n*,A,B,set,1\n*,A,B,delete,\n",
                "linje 3, felt action: ukjent handling 'delete'"},
        BadFile{"BadTill", "till,section,setting,action,value\n10-1,A,B,set,1\n", "linje 2, felt till"},
        BadFile{"BadType", "till,type,section,setting,action,value\n*,Fil,A,B,set,1\n", "linje 2, felt type"},
        BadFile{"EmptySetting", "till,section,setting,action,value\n*,A, ,set,1\n",
                "linje 2, felt setting: tomt"},
        BadFile{"UnterminatedQuote",
                "till,section,setting,action,value\n*,A,B,set,1\n*,A,B,set,\"open\n*,C,D,set,2\n",
                "linje 3: anførselstegn som aldri lukkes"},
        BadFile{"TextAfterQuote", "till,section,setting,action,value\n*,A,B,set,\"x\"y\n", "linje 2"},
        BadFile{"FieldCount", "till,section,setting,action,value\n*,A,B,set\n", "linje 2: 4 felt"},
        BadFile{"NotUtf8", "till,section,setting,action,value\n*,A,B,set,\xF8\n",
                "linje 2: ikke gyldig UTF-8 (byte 11 i linjen)"},
        BadFile{"Windows1252AfterUtf8",
                "till,section,setting,action,value\r\n*,A,B,set,\xC3\xA6\r\n*,A,C,set,bl\xE5\r\n",
                "linje 3: ikke gyldig UTF-8 (byte 13 i linjen)"},
        BadFile{"CutShortAtTheEnd", "till,section,setting,action,value\n*,A,B,set,\xE2\x82", "linje 2"},
        BadFile{"OverlongSlash", "\xC0\xAFtill,section,setting,action,value\n",
                "linje 1: ikke gyldig UTF-8 (byte 1 i linjen)"}),
    [](const auto& info) { return std::string(info.param.name); });

// A value, name or section that cannot stand on one line of the till's file
// would write new lines and sections into it: the change file is refused.
TEST(ChangeFile, TextThatCannotStandOnOneLineIsRefusedNamingTheLine) {
    // Every message must begin with linje 2 and quote the setting or section, with its till, the
    // section shown in brackets.
    const struct {
        QByteArray record;
        const char* named;
    } cases[] = {
        {"10/1,POS,A,set,\"x\r\n[POS]\r\nC=hacked\"\n", "innstillingen A i seksjonen [POS] for 10/1"},
        {"*,POS,[A,set,1\n", "innstillingen [A i seksjonen [POS] for *"},
        {"*,POS,A=B,set,1\n", "innstillingen A=B"},
        {"*,P]OS,A,remove,\n", "seksjonen [P]OS]"},
    };
    // ADD_FAILURE rather than FAIL lets the loop go on to the remaining cases after one is
    // accepted.
    for (const auto& c : cases) {
        try {
            ChangeFile::parse("till,section,setting,action,value\n" + c.record);
            ADD_FAILURE() << "accepted: " << c.record.toStdString();
        } catch (const UsageError& e) {
            EXPECT_TRUE(e.message().startsWith("linje 2")) << e.message().toStdString();
            EXPECT_TRUE(e.message().contains(c.named)) << e.message().toStdString();
        }
    }
}
