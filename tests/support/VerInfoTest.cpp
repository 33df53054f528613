/*
 * Tests TVerInfoRes on PE samples, on the test program itself, and on copies of full.dll whose
 * version block is replaced by one that verres builds. The fixture tests build a VersionResource,
 * change one field or node, serialize it and patch it over the sample's block, so each case
 * differs from a file that reads correctly in only one place. Failures are compared as strings of
 * the error class and message that failureOf returns.
 */
#include "support/VerInfo.h"

#include "VerInfoSamples.h"
#include "VersionBlockWriter.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QTemporaryDir>

using namespace tamrik;
using namespace tamrik::verinfo_test;

TEST(VerInfoTest, ReadsEveryEntryOfARealDll) {
    // Called only so that a missing sample is reported as its own failure before the constructor
    // runs.
    sampleBytes("full.dll");  // fails loudly when the sample is missing
    TVerInfoRes info(samplePath("full.dll"));
    EXPECT_EQ(info.GetPreDefKeyString(TVerInfoType::viCompanyName), u"Tamrik Søraust AS");
    EXPECT_EQ(info.GetPreDefKeyString(TVerInfoType::viFileDescription), u"Kassestyring for Æøå-butikker");
    EXPECT_EQ(info.GetPreDefKeyString(TVerInfoType::viFileVersion), "1.2.3.4");
    EXPECT_EQ(info.GetPreDefKeyString(TVerInfoType::viInternalName), "tamrik");
    EXPECT_EQ(info.GetPreDefKeyString(TVerInfoType::viLegalCopyright), u"© Tamrik");
    EXPECT_EQ(info.GetPreDefKeyString(TVerInfoType::viOriginalFilename), "TamrikPosManager.exe");
    EXPECT_EQ(info.GetPreDefKeyString(TVerInfoType::viProductName), "TamrikPOS Manager");
    EXPECT_EQ(info.GetPreDefKeyString(TVerInfoType::viProductVersion), "5.6.70");
    // Keys the table lacks are no error.
    EXPECT_EQ(info.GetPreDefKeyString(TVerInfoType::viComments), "");
    EXPECT_EQ(info.GetPreDefKeyString(TVerInfoType::viLegalTrademarks), "");
    EXPECT_EQ(info.GetUserDefKeyString("Build channel"), "nightly");
    EXPECT_EQ(info.GetUserDefKeyString("No such key"), "");

    EXPECT_EQ(info.FileVersion(), "1.2.3.4");
    // Comes from the fixed block's numbers, so it always has four parts, even though the string
    // table holds "5.6.70".
    EXPECT_EQ(info.ProductVersion(), "5.6.70.65535");
    EXPECT_EQ(info.FileFlags(), QStringList({"Pre-release", "Private build", "Special build"}));
    EXPECT_EQ(info.FileOS(), "Designed for Win32 API, running on Windows/NT");
}

TEST(VerInfoTest, FindsTheResourceInALinkedExe) {
    sampleBytes("full.exe");
    TVerInfoRes info(samplePath("full.exe"));
    EXPECT_EQ(info.GetPreDefKeyString(TVerInfoType::viFileVersion), "1.2.3.4");
    EXPECT_EQ(info.FileVersion(), "1.2.3.4");
}

// Only the first translation listed chooses the string table that is read.
TEST(VerInfoTest, OnlyTheFirstTranslationIsRead) {
    sampleBytes("multilang.dll");
    TVerInfoRes info(samplePath("multilang.dll"));
    EXPECT_EQ(info.GetPreDefKeyString(TVerInfoType::viFileDescription), "English description");
    // The Norwegian table has it, but it is not the first translation's.
    EXPECT_EQ(info.GetPreDefKeyString(TVerInfoType::viFileVersion), "");
    // Flags outside the mask count for nothing.
    EXPECT_TRUE(info.FileFlags().isEmpty());
    EXPECT_EQ(info.FileOS(), "Designed for 32-bit Windows");
}

TEST(VerInfoTest, WithoutStringTablesOnlyTheNumbersAnswer) {
    sampleBytes("nostrings.dll");
    TVerInfoRes info(samplePath("nostrings.dll"));
    // Without a string table, named keys read as empty, while FileVersion() still formats the
    // fixed block.
    EXPECT_EQ(info.GetPreDefKeyString(TVerInfoType::viFileVersion), "");
    EXPECT_EQ(info.FileVersion(), "3.1.0.7");
    EXPECT_EQ(info.FileOS(), "Unknown");
}

// A missing file, an empty file, a text file and an ELF program all give the same error as a PE
// file with no version resource. Only a resource without a translation gives EVerInfoError.
TEST(VerInfoTest, ConstructionFailuresNameTheirCause) {
    sampleBytes("noversion.dll");
    sampleBytes("notranslation.dll");
    QTemporaryDir dir;
    const struct {
        QString file;
        QString failure;
    } cases[] = {
        {samplePath("noversion.dll"), "ENoVerInfoError: No Version Info Available."},
        {samplePath("notranslation.dll"), "EVerInfoError: No language info."},
        {dir.filePath("missing.exe"), "ENoVerInfoError: No Version Info Available."},
        {writeFile(dir, "empty.exe", {}), "ENoVerInfoError: No Version Info Available."},
        {writeFile(dir, "text.ini", "[General]\nServer=x\n"), "ENoVerInfoError: No Version Info Available."},
        // An ELF program our build did not give a version section.
        {QStringLiteral(TAMRIK_VERRES_PATH), "ENoVerInfoError: No Version Info Available."},
    };
    for (const auto& c : cases) EXPECT_EQ(failureOf(c.file), c.failure) << c.file.toStdString();
}

// EXPECT_THROW passes only if ENoVerInfoError gets past both handlers. A catch in either handler
// fails at once, and the static_asserts check the same relations at compile time.
TEST(VerInfoTest, TheThreeErrorsAreUnrelated) {
    // A handler for one must not catch another.
    EXPECT_THROW(
        {
            try {
                TVerInfoRes(samplePath("noversion.dll"));
            } catch (const EVerInfoError&) {
                FAIL() << "ENoVerInfoError caught as EVerInfoError";
            } catch (const eNoFixeVerInfo&) {
                FAIL() << "ENoVerInfoError caught as eNoFixeVerInfo";
            }
        },
        ENoVerInfoError);
    static_assert(!std::is_base_of_v<EVerInfoError, ENoVerInfoError>);
    static_assert(!std::is_base_of_v<EVerInfoError, eNoFixeVerInfo>);
    static_assert(!std::is_base_of_v<ENoVerInfoError, eNoFixeVerInfo>);
    static_assert(std::is_base_of_v<Error, eNoFixeVerInfo>);
}

// Blocks of shapes windres does not write, put into a real DLL in place of its
// own block.
class VerInfoBlockShapeTest : public ::testing::Test {
protected:
    QString dllWith(const QByteArray& block) {
        // The counter gives each call its own file name (shape1.dll, shape2.dll, …), and dir_
        // keeps every file until the fixture ends.
        return writeFile(dir_, QStringLiteral("shape%1.dll").arg(++count_),
                         withBlock(sampleBytes("full.dll"), block));
    }
    static verres::VersionResource resource() {
        verres::VersionResource r;
        r.fixed.fileVersionMS = 0x00070008;
        r.strings = {{"FileVersion", "7.8"}};
        return r;
    }
    QTemporaryDir dir_;
    int count_ = 0;
};

TEST_F(VerInfoBlockShapeTest, FixedBlockMissingOrShort) {
    // Each length is shorter than the 52 bytes the writer gives the fixed block; 0 removes it
    // entirely and 51 stops one byte short.
    for (const int length : {0, 4, 51}) {
        verres::VersionNode root = verres::toTree(resource());
        root.value = verres::fixedFileInfoBytes(resource().fixed).left(length);
        EXPECT_EQ(failureOf(dllWith(verres::serialize(root))), "eNoFixeVerInfo: No fixed file info")
            << length;
    }
}

// With both the fixed block and VarFileInfo gone, the language error is the one raised, so
// translations are checked first.
TEST_F(VerInfoBlockShapeTest, MissingTranslationIsReportedBeforeTheFixedBlock) {
    verres::VersionNode root = verres::toTree(resource());
    root.value.clear();
    root.children.pop_back();  // VarFileInfo
    EXPECT_EQ(failureOf(dllWith(verres::serialize(root))), "EVerInfoError: No language info.");
}

TEST_F(VerInfoBlockShapeTest, EmptyTranslationTableGivesEmptyStrings) {
    verres::VersionNode root = verres::toTree(resource());
    // Clears the Translation value under VarFileInfo. Construction still succeeds; strings read
    // empty, but the fixed version 0x00070008 with a zero low dword gives 7.8.0.0.
    root.children.back().children.front().value.clear();
    TVerInfoRes info(dllWith(verres::serialize(root)));
    EXPECT_EQ(info.GetPreDefKeyString(TVerInfoType::viFileVersion), "");
    EXPECT_EQ(info.FileVersion(), "7.8.0.0");
}

// "7.8" is found only if language 0x0009 and code page 0x00B0 are each padded to four hex digits,
// giving 000900B0 in the path.
TEST_F(VerInfoBlockShapeTest, LanguageAndCodePageArePaddedHex) {
    verres::VersionResource r = resource();
    r.language = 0x0009;
    r.codePage = 0x00B0;
    TVerInfoRes info(dllWith(verres::serialize(verres::toTree(r))));
    EXPECT_EQ(info.GetPreDefKeyString(TVerInfoType::viFileVersion), "7.8");
}

// flags & mask picks the names. For example, 0x3F & 0x21 keeps two bits, giving Special build and
// Debug, in the same order they have in the full list.
TEST_F(VerInfoBlockShapeTest, FlagsAreMaskedAndListedInFixedOrder) {
    const struct {
        quint32 flags, mask;
        QStringList names;
    } cases[] = {
        {0x2A, 0x3F, {"Pre-release", "Private build", "Special build"}},
        {0x01, 0x00, {}},
        {0x3F, 0x3F, {"Pre-release", "Private build", "Special build", "Debug"}},
        {0x3F, 0x21, {"Special build", "Debug"}},
        {0xFFFFFFD4, 0xFFFFFFFF, {}},  // only unnamed bits
    };
    for (const auto& c : cases) {
        verres::VersionResource r = resource();
        r.fixed.flags = c.flags;
        r.fixed.flagsMask = c.mask;
        TVerInfoRes info(dllWith(verres::serialize(verres::toTree(r))));
        EXPECT_EQ(info.FileFlags(), c.names) << std::hex << c.flags << " / " << c.mask;
    }
}

// Only the listed combinations have texts. 0x40004 is named, but 0x40005 falls back to Unknown.
TEST_F(VerInfoBlockShapeTest, FileOSTexts) {
    const struct {
        quint32 code;
        const char* text;
    } cases[] = {
        {0x00000, "Unknown"},
        {0x00001, "Designed for 16-bit Windows"},
        {0x00002, "Designed for 16-bit PM"},
        {0x00003, "Designed for 32-bit PM"},
        {0x00004, "Designed for 32-bit Windows"},
        {0x10000, "Designed for MS-DOS"},
        {0x10001, "Designed for 16-bit Windows, running on MS-DOS"},
        {0x10004, "Designed for Win32 API, running on MS-DOS"},
        {0x20000, "Designed for 16-bit OS/2"},
        {0x20002, "Designed for 16-bit PM, running on 16-bit OS/2"},
        {0x30000, "Designed for 32-bit OS/2"},
        {0x30003, "Designed for 32-bit PM, running on 32-bit OS/2"},
        {0x40000, "Designed for Windows NT"},
        {0x40004, "Designed for Win32 API, running on Windows/NT"},
        {0x40005, "Unknown"},
    };
    for (const auto& c : cases) {
        verres::VersionResource r = resource();
        r.fixed.fileOS = c.code;
        TVerInfoRes info(dllWith(verres::serialize(verres::toTree(r))));
        EXPECT_EQ(info.FileOS(), c.text) << std::hex << c.code;
    }
}

// Each 32-bit argument gives its high and then its low 16-bit word. So 0x00010002 gives 1.2 and
// 0xFFFFFFFF gives 65535.65535.
TEST(VerInfoTest, FormatVersionNumberTakesTheFourWords) {
    EXPECT_EQ(FormatVersionNumber(0x00010002, 0x00030004), "1.2.3.4");
    EXPECT_EQ(FormatVersionNumber(0xFFFFFFFF, 0), "65535.65535.0.0");
}

// The test program carries the same version resource as the program will.
TEST(VerInfoTest, OwnProgramAnswersWithTheProjectVersion) {
    // Reads the running test binary, which carries the project's version resource.
    TVerInfoRes info(QCoreApplication::applicationFilePath());
    EXPECT_EQ(info.GetPreDefKeyString(TVerInfoType::viFileVersion), TAMRIK_PROJECT_VERSION);
    EXPECT_EQ(info.GetPreDefKeyString(TVerInfoType::viProductVersion), TAMRIK_PROJECT_VERSION);
    EXPECT_EQ(info.GetPreDefKeyString(TVerInfoType::viProductName), "TamrikPOS Manager");
    EXPECT_EQ(info.GetPreDefKeyString(TVerInfoType::viCompanyName), TAMRIK_COMPANY_NAME);
    // section('/', -1) keeps the text after the last slash, which is the file name alone.
    EXPECT_EQ(info.GetPreDefKeyString(TVerInfoType::viOriginalFilename),
              QCoreApplication::applicationFilePath().section('/', -1));
    const QStringList parts = QStringLiteral(TAMRIK_PROJECT_VERSION).split('.');
    QStringList expected = parts;
    while (expected.size() < 4) expected.append("0");
    EXPECT_EQ(info.FileVersion(), expected.join('.'));
    EXPECT_TRUE(info.FileFlags().isEmpty());
}
