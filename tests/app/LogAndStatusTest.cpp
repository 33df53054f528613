#include "MainWindowFixture.h"

#include "support/Text.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QStatusBar>
#include <QTabWidget>
#include <QTest>

namespace tamrik::testing {
namespace {

using LogTest = MainWindowFixture;

QString logCaption(const TfrmMain& w) { return w.pgMain()->tabText(w.pgMain()->indexOf(w.tsLog())); }

TEST(LogLine, FormatsBothKindsWithTheTimeStampInOneColumn) {
    const QDateTime when(QDate(2024, 3, 5), QTime(14, 7, 9));
    const QString sep = text::timeSeparator();
    const QString stamp = "05.03.24 14" + sep + "07" + sep + "09";
    EXPECT_EQ(TfrmMain::logLine("Hentet", false, when), "   " + stamp + "   Hentet");
    EXPECT_EQ(TfrmMain::logLine("Feil", true, when), "!! " + stamp + "   Feil");
    // The message goes in unchanged, even with placeholders or blanks in it.
    EXPECT_EQ(TfrmMain::logLine(" %1 100% ", false, when), "   " + stamp + "    %1 100% ");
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
    EXPECT_TRUE(QRegularExpression("^   " + stamp + "   tredje$").match(lines[0]).hasMatch()) << lines[0].toStdString();
    EXPECT_TRUE(QRegularExpression("^!! " + stamp + "   andre$").match(lines[1]).hasMatch()) << lines[1].toStdString();
    EXPECT_TRUE(QRegularExpression("^   " + stamp + "   første$").match(lines[2]).hasMatch()) << lines[2].toStdString();
}

TEST_F(LogTest, PageCaptionCountsLinesAlsoWhenTheUserTypes) {
    TfrmMain& w = startedWindow();
    EXPECT_EQ(logCaption(w), "Logg");
    w.AddToLog("en", false);
    EXPECT_EQ(logCaption(w), "Logg (1)");
    w.AddToLog("to", true);
    EXPECT_EQ(logCaption(w), "Logg (2)");

    w.memLog()->moveCursor(QTextCursor::End);
    QTest::keyClick(w.memLog(), Qt::Key_Return);
    // A line break alone opens no line yet.
    EXPECT_EQ(logCaption(w), "Logg (2)");
    QTest::keyClicks(w.memLog(), "notat");
    EXPECT_EQ(logCaption(w), "Logg (3)");
    EXPECT_EQ(w.logLines().last(), "notat");
}

TEST_F(LogTest, StatusLineIsPanelZeroAndClearsWithEmptyText) {
    TfrmMain& w = startedWindow();
    const QList<QLabel*> panels = w.statusBar()->findChildren<QLabel*>(QRegularExpression("^statusPanel\\d$"));
    ASSERT_EQ(panels.size(), 3);
    EXPECT_EQ(w.findChild<QLabel*>("statusPanel0")->width(), 400);
    EXPECT_EQ(w.statusText(0), "");

    w.ShowStatus("Henter TamrikPOS.ini innstillinger på kasse 2 på avdeling 1 ...");
    EXPECT_EQ(w.statusText(0), "Henter TamrikPOS.ini innstillinger på kasse 2 på avdeling 1 ...");
    EXPECT_EQ(w.statusText(1), "");
    EXPECT_EQ(w.statusText(2), "");
    w.ShowStatus("");
    EXPECT_EQ(w.statusText(0), "");
}

}  // namespace
}  // namespace tamrik::testing
