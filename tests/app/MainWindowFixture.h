#pragma once

#include "app/TfrmMain.h"
#include "data/sql/Dialect.h"
#include "fleet/SqliteDatabase.h"
#include "testsupport/ScriptedNewValuePrompt.h"
#include "testsupport/ScriptedPrompts.h"
#include "testsupport/ScriptedWindowSetup.h"
#include "testsupport/TillFixtures.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <memory>

namespace tamrik::testing {

// An application folder in a temporary directory with a configuration that
// points at an SQLite central catalogue there, and a main window built on it
// with scripted prompts.
class MainWindowFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        folder = dir.path() + QLatin1Char('/');
    }

    void writeConfiguration(const QByteArray& text) {
        QFile file(folder + QLatin1String(Configuration::kFileName));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }

    // Driver=SQLite, the catalogue central.db in the application folder.
    void createSqliteCatalogue() {
        writeConfiguration("[General]\nDriver=SQLite\nServer=.\nDatabase=central.db\n");
        tools::createSqliteDatabase(folder + "central.db", tools::sqliteCentralSchema());
    }

    TfrmMainSetup setup(const QString& programFileName = QCoreApplication::applicationFilePath()) {
        return scriptedWindowSetup(folder, prompts, newValuePrompt, programFileName);
    }

    // A started window over the SQLite catalogue.
    TfrmMain& startedWindow() {
        createSqliteCatalogue();
        window = std::make_unique<TfrmMain>(setup());
        EXPECT_TRUE(window->startedUp()) << prompts.messages.join('\n').toStdString();
        return *window;
    }

    // Two tills with the same two settings; returns nothing, rows in table order:
    // till 1: POS/Printer=1, POS/Skuff=A; till 2: POS/Printer=2, POS/Skuff=B.
    void fillTwoTills() {
        SettingsWorkbench& wb = window->workbench();
        wb.memKasse().empty();
        ASSERT_TRUE(wb.memKasse().append(till(10, "1", "1")));
        ASSERT_TRUE(wb.memKasse().append(till(10, "1", "2")));
        wb.LoadSettingsRows("1", "1", {"[POS]", "Printer=1", "Skuff=A"});
        wb.LoadSettingsRows("1", "2", {"[POS]", "Printer=2", "Skuff=B"});
        wb.clearDirty();
    }

    QTemporaryDir dir;
    QString folder;
    ScriptedPrompts prompts;
    ScriptedNewValuePrompt newValuePrompt;
    std::unique_ptr<TfrmMain> window;
};

}  // namespace tamrik::testing
