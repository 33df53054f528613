#include "support/VerInfo.h"
#include "support/verinfo/VersionApi.h"
#include "support/verinfo/VersionBlock.h"

#include "VerInfoSamples.h"
#include "VersionBlockWriter.h"

#include <gtest/gtest.h>
#include <QTemporaryDir>

using namespace tamrik;
using namespace tamrik::verinfo;
using namespace tamrik::verinfo_test;

namespace {

QByteArray sampleBlock() {
    verres::VersionResource r;
    r.fixed.fileVersionMS = 0x00010002;
    r.strings = {{"FileVersion", "1.2"}, {"Comments", u"Æ"_qs}};
    return verres::serialize(verres::toTree(r));
}

QString textOf(QByteArrayView v) {
    return QString::fromUtf16(reinterpret_cast<const char16_t*>(v.data()), v.size() / 2);
}

}  // namespace

TEST(VersionBlockTest, StringPathUsesFourUpperCaseHexDigitsEach) {
    EXPECT_EQ(VersionBlock::stringPath(0x0409, 0x04E4, u"FileVersion"),
              "\\StringFileInfo\\040904E4\\FileVersion");
    EXPECT_EQ(VersionBlock::stringPath(0x0009, 0x00b0, u"Key"), "\\StringFileInfo\\000900B0\\Key");
}

TEST(VersionBlockTest, AnswersPathsLikeTheWindowsQuery) {
    const QByteArray bytes = sampleBlock();
    const auto block = VersionBlock::parse(bytes);
    ASSERT_TRUE(block);
    EXPECT_EQ(block->size(), bytes.size());
    EXPECT_EQ(block->query(u"\\")->size(), 52);
    EXPECT_EQ(block->query(u"\\VarFileInfo\\Translation")->size(), 4);
    EXPECT_EQ(textOf(*block->query(u"\\StringFileInfo\\041404E4\\Comments")), QString(u"Æ\0"_qs));
    // Keys match without regard to case; the first table entry is a path step.
    EXPECT_TRUE(block->query(u"\\stringfileinfo\\041404e4\\FILEVERSION"));
    EXPECT_FALSE(block->query(u"\\StringFileInfo\\040904E4\\FileVersion"));
    EXPECT_FALSE(block->query(u"\\Nothing"));
}

// Every prefix of a block, and every single-byte change, either parses or is
// refused; none is read past its end (the fuzz target checks this under the
// sanitizers, this keeps it in the ordinary test run).
TEST(VersionBlockTest, TruncatedAndCorruptedBlocksAreRefusedSafely) {
    const QByteArray bytes = sampleBlock();
    for (qsizetype n = 0; n < bytes.size(); ++n) {
        const QByteArray cut = bytes.left(n);
        EXPECT_FALSE(VersionBlock::parse(cut)) << "prefix of " << n << " bytes";
    }
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        for (const char v : {'\x00', '\x01', '\xFF'}) {
            QByteArray changed = bytes;
            changed[i] = v;
            if (const auto block = VersionBlock::parse(changed)) {
                for (const auto* path :
                     {u"\\", u"\\VarFileInfo\\Translation", u"\\StringFileInfo\\041404E4\\FileVersion"}) {
                    if (const auto value = block->query(path)) {
                        EXPECT_GE(value->data(), changed.constData());
                        EXPECT_LE(value->data() + value->size(), changed.constData() + changed.size());
                    }
                }
            }
        }
    }
}

TEST(VersionBlockTest, LengthsThatBreakTheTreeAreRefused) {
    const QByteArray good = sampleBlock();
    const qsizetype stringFileInfo = good.indexOf(QByteArray("S\0t\0r\0i\0n\0g\0F", 13)) - 6;
    ASSERT_GT(stringFileInfo, 0);
    const struct {
        const char* what;
        qsizetype at;
        quint16 value;
    } cases[] = {
        {"root longer than the data", 0, quint16(good.size() + 4)},
        {"root too short for its key", 0, 10},
        {"child of length 0", stringFileInfo, 0},
        {"child past its parent", stringFileInfo, 0xFFF0},
        {"fixed block past the root", 2, 0xFFFF},
    };
    for (const auto& c : cases) {
        QByteArray bad = good;
        putWord(bad, c.at, c.value);
        EXPECT_FALSE(VersionBlock::parse(bad)) << c.what;
    }
    QByteArray wrongRoot = good;
    wrongRoot[6] = 'X';
    EXPECT_FALSE(VersionBlock::parse(wrongRoot)) << "root key not VS_VERSION_INFO";
}

TEST(VersionBlockTest, DeepNestingIsRefused) {
    verres::VersionNode node{"leaf", true, verres::textValue("x"), {}};
    for (int i = 0; i < 20; ++i) node = verres::VersionNode{"n", true, {}, {node}};
    node.key = "VS_VERSION_INFO";
    EXPECT_FALSE(VersionBlock::parse(verres::serialize(node)));
}

// Damage to a real DLL, inside and around its resource: one of the three
// errors, never a crash or a read past the file.
TEST(VersionBlockTest, DamagedPeFilesRaiseTheReadersErrors) {
    const QByteArray dll = sampleBytes("full.dll");
    ASSERT_FALSE(dll.isEmpty());
    const qsizetype block = blockOffset(dll);
    ASSERT_GT(block, 0);
    // The resource data entry names the block's RVA and size; find it by the
    // size, which windres sets to the block's length.
    const quint16 blockLength = qFromLittleEndian<quint16>(dll.constData() + block);
    QByteArray sizeBytes(4, '\0');
    putDword(sizeBytes, 0, blockLength);
    const qsizetype dataEntry = dll.indexOf(sizeBytes) - 4;
    ASSERT_GT(dataEntry, 0);

    QTemporaryDir dir;
    auto failure = [&](const QByteArray& bytes) { return failureOf(writeFile(dir, "damaged.dll", bytes)); };
    QByteArray hugeSize = dll;
    putDword(hugeSize, dataEntry + 4, 0xFFFFFFFF);
    QByteArray farRva = dll;
    putDword(farRva, dataEntry, 0x7FFFFFF0);
    QByteArray badRoot = dll;
    putWord(badRoot, block, blockLength + 40);
    QByteArray noPe = dll;
    noPe[qFromLittleEndian<quint32>(dll.constData() + 0x3C)] = 'X';

    EXPECT_EQ(failure(dll.left(block + blockLength / 2)), "EVerInfoError: Cannot obtain version info.");
    EXPECT_EQ(failure(dll.left(block - 8)), "EVerInfoError: Cannot obtain version info.");
    EXPECT_EQ(failure(hugeSize), "EVerInfoError: Cannot obtain version info.");
    EXPECT_EQ(failure(badRoot), "EVerInfoError: Cannot obtain version info.");
    EXPECT_EQ(failure(farRva), "ENoVerInfoError: No Version Info Available.");
    EXPECT_EQ(failure(noPe), "ENoVerInfoError: No Version Info Available.");

    // Every cut of the file: no crash, and only the reader's own errors.
    for (qsizetype n = 0; n < dll.size(); n += 3) {
        const QString f = failure(dll.left(n));
        EXPECT_TRUE(f.isEmpty() || f.startsWith("ENoVerInfoError") || f.startsWith("EVerInfoError"))
            << n << ": " << f.toStdString();
    }
}
