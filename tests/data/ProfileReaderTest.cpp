#include "data/ProfileReader.h"

#include <gtest/gtest.h>
#include <QFile>
#include <QTemporaryDir>

namespace tamrik {
namespace {

class ProfileReaderTest : public ::testing::Test {
protected:
    QString write(const QByteArray& bytes) {
        const QString path = dir.filePath("test.ini");
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
        return path;
    }
    QTemporaryDir dir;
};

TEST_F(ProfileReaderTest, ValuesByTheProfileStringRules) {
    const QString path = write(
        "; comment\r\n"
        "Server=outside any section\r\n"
        "[General]\r\n"
        "Server =  sql01\\KASSE,1500  \r\n"
        "username=Admin\r\n"
        "Password=\"  quoted  \"\r\n"
        "Single='x'\r\n"
        "Half=\"open\r\n"
        "Empty=\r\n"
        "Eq=a=b\r\n"
        "Server=second wins nothing\r\n"
        "  [ Other ]  \n"
        "Key=other\n");
    const ProfileReader r(path);
    struct Case {
        const char* section;
        const char* key;
        const char* expected;
    };
    const Case cases[] = {
        {"General", "Server", "sql01\\KASSE,1500"},
        {"GENERAL", "SERVER", "sql01\\KASSE,1500"},
        {"general", "UserName", "Admin"},
        {"General", "USERNAME", "Admin"},
        {"General", "Password", "  quoted  "},
        {"General", "Single", "x"},
        {"General", "Half", "\"open"},
        {"General", "Empty", ""},
        {"General", "Eq", "a=b"},
        {"General", "Missing", "<default>"},
        {"Nope", "Server", "<default>"},
        {"Other", "key", "other"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.section) + "/" + c.key);
        EXPECT_EQ(
            r.value(QString::fromUtf8(c.section), QString::fromUtf8(c.key), QStringLiteral("<default>")),
            QString::fromUtf8(c.expected));
    }
}

TEST_F(ProfileReaderTest, MissingFileGivesDefaults) {
    const ProfileReader r(dir.filePath("none.ini"));
    EXPECT_EQ(r.value(u"deploy", u"folder", QStringLiteral(".")), QStringLiteral("."));
}

TEST_F(ProfileReaderTest, LongValueIsCutTo2047Characters) {
    const QByteArray value(5000, 'v');
    const ProfileReader r(write("[General]\nPassword=" + value + "\n"));
    EXPECT_EQ(r.value(u"General", u"Password").size(), 2047);
}

TEST_F(ProfileReaderTest, EncodingsOfTheFile) {
    struct Case {
        const char* name;
        QByteArray bytes;
    };
    const QByteArray utf16 = [] {
        QByteArray b("\xFF\xFE", 2);
        const QString text = QStringLiteral("[General]\r\nDatabase=Sjøbod\r\n");
        b.append(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
        return b;
    }();
    const Case cases[] = {
        {"UTF-8 with mark",
         "\xEF\xBB\xBF[General]\nDatabase=Sj\xC3\xB8"
         "bod\n"},
        {"UTF-8",
         "[General]\nDatabase=Sj\xC3\xB8"
         "bod\n"},
        {"Windows-1252",
         "[General]\nDatabase=Sj\xF8"
         "bod\n"},
        {"UTF-16LE with mark", utf16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ProfileReader(write(c.bytes)).value(u"General", u"Database"), QStringLiteral("Sjøbod"));
    }
}

}  // namespace
}  // namespace tamrik
