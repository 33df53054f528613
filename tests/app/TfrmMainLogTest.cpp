#include "MainWindowFixture.h"

#include "app/LogPage.h"
#include "support/Text.h"
#include "testsupport/WindowPart.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QStatusBar>
#include <QTabWidget>
#include <QTest>

namespace tamrik::testing {
namespace {

using LogTest = MainWindowFixture;

QString logCaption(const TfrmMain& w) {
    return part<QTabWidget>(w, "pgMain")
        ->tabText(part<QTabWidget>(w, "pgMain")->indexOf(part<QWidget>(w, "tsLog")));
}

TEST(LogLine, FormatsBothKindsWithTheTimeStampInOneColumn) {
    const QDateTime when(QDate(2024, 3, 5), QTime(14, 7, 9));
    const QString sep = text::timeSeparator();
    const QString stamp = "05.03.24 14" + sep + "07" + sep + "09";
    EXPECT_EQ(LogPage::logLine("Hentet", false, when), "   " + stamp + "   Hentet");
    EXPECT_EQ(LogPage::logLine("Feil", true, when), "!! " + stamp + "   Feil");
    // The message goes in unchanged, even with placeholders or blanks in it;
    // only control characters are shown escaped.
    EXPECT_EQ(LogPage::logLine(" %1 100% ", false, when), "   " + stamp + "    %1 100% ");
    EXPECT_EQ(LogPage::logLine("avd. 10\r\n!! x", false, when), "   " + stamp + "   avd. 10\\r\\n!! x");
}

// A department number with a line break in it must not forge a log line.
TEST_F(LogTest, ControlCharactersFromTheDatabaseStayOnTheirLine) {
    TfrmMain& w = startedWindow();
    const QString forged =
        "10\n!! 05.03.24 14:07:09   Klarte ikke å hente TamrikPOS.ini innstillinger fra avd. 11";
    w.AddToLog("Hentet TamrikPOS.ini fra avd. " + forged + " kasse 1", false);
    const QStringList lines = w.logLines();
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(
        lines[0].endsWith("avd. 10\\n!! 05.03.24 14:07:09   Klarte ikke å hente TamrikPOS.ini innstillinger "
                          "fra avd. 11 kasse 1"))
        << lines[0].toStdString();
    EXPECT_EQ(logCaption(w), "Logg (1)");

    w.ShowStatus("Kobler til kasse 1 på avdeling " + forged + QChar(0x2028) + "x");
    EXPECT_FALSE(part<QLabel>(w, "statusPanel0")->text().contains(u'\n'));
    EXPECT_TRUE(part<QLabel>(w, "statusPanel0")->text().endsWith("avd. 11\\u2028x"))
        << part<QLabel>(w, "statusPanel0")->text().toStdString();
}

TEST_F(LogTest, NewestLineFirstWithItsPrefix) {
    TfrmMain& w = startedWindow();
    w.AddToLog("første", false);
    w.AddToLog("andre", true);
    w.AddToLog("tredje", false);

    const QStringList lines = w.logLines();
    ASSERT_EQ(lines.size(), 3);
    const QString stamp = QStringLiteral("\\d\\d\\.\\d\\d\\.\\d\\d \\d\\d%1\\d\\d%1\\d\\d")
                              .arg(QRegularExpression::escape(text::timeSeparator()));
    EXPECT_TRUE(QRegularExpression("^   " + stamp + "   tredje$").match(lines[0]).hasMatch())
        << lines[0].toStdString();
    EXPECT_TRUE(QRegularExpression("^!! " + stamp + "   andre$").match(lines[1]).hasMatch())
        << lines[1].toStdString();
    EXPECT_TRUE(QRegularExpression("^   " + stamp + "   første$").match(lines[2]).hasMatch())
        << lines[2].toStdString();
}

TEST_F(LogTest, PageCaptionCountsLinesAlsoWhenTheUserTypes) {
    TfrmMain& w = startedWindow();
    EXPECT_EQ(logCaption(w), "Logg");
    w.AddToLog("en", false);
    EXPECT_EQ(logCaption(w), "Logg (1)");
    w.AddToLog("to", true);
    EXPECT_EQ(logCaption(w), "Logg (2)");

    part<QPlainTextEdit>(w, "memLog")->moveCursor(QTextCursor::End);
    QTest::keyClick(part<QPlainTextEdit>(w, "memLog"), Qt::Key_Return);
    // A line break alone opens no line yet.
    EXPECT_EQ(logCaption(w), "Logg (2)");
    QTest::keyClicks(part<QPlainTextEdit>(w, "memLog"), "notat");
    EXPECT_EQ(logCaption(w), "Logg (3)");
    EXPECT_EQ(w.logLines().last(), "notat");
}

TEST_F(LogTest, StatusLineIsPanelZeroAndClearsWithEmptyText) {
    TfrmMain& w = startedWindow();
    const QList<QLabel*> panels =
        part<QStatusBar>(w, "statusBar")->findChildren<QLabel*>(QRegularExpression("^statusPanel\\d$"));
    ASSERT_EQ(panels.size(), 3);
    EXPECT_EQ(w.findChild<QLabel*>("statusPanel0")->width(), 400);
    EXPECT_EQ(part<QLabel>(w, "statusPanel0")->text(), "");

    w.ShowStatus("Henter TamrikPOS.ini innstillinger på kasse 2 på avdeling 1 ...");
    EXPECT_EQ(part<QLabel>(w, "statusPanel0")->text(),
              "Henter TamrikPOS.ini innstillinger på kasse 2 på avdeling 1 ...");
    EXPECT_EQ(part<QLabel>(w, "statusPanel1")->text(), "");
    EXPECT_EQ(part<QLabel>(w, "statusPanel2")->text(), "");
    w.ShowStatus("");
    EXPECT_EQ(part<QLabel>(w, "statusPanel0")->text(), "");
}

}  // namespace
}  // namespace tamrik::testing
