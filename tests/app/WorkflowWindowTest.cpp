/*
 * Drives the main window's fetch and update actions end to end against a demo fleet of twelve
 * tills, built in a temporary folder. Scripted prompts, a new-value prompt and a till chooser
 * answer for the person. Each test sets the chooser's tills and the prompt answers before
 * triggering an action, then reads back the recorded questions, errors and log lines.
 */
#include "app/TfrmMain.h"
#include "fleet/DemoFleet.h"
#include "testsupport/FleetFixtures.h"
#include "testsupport/ScriptedNewValuePrompt.h"
#include "ui/SettingsGrid.h"
#include "ScriptedPrompts.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace tamrik::testing {
namespace {

// The main window started on a demo fleet, the fleet folder being its
// application folder.
class WorkflowWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        fleet = tools::buildDemoFleet(dir.path(), {.tills = 12});
        TfrmMainSetup s;
        s.programFileName = QCoreApplication::applicationFilePath();
        s.applicationFolder = dir.path() + "/";
        s.prompts = &prompts;
        s.newValuePrompt = &newValuePrompt;
        s.tillChooser = &chooser;
        window = std::make_unique<TfrmMain>(s);
        // If start-up fails, the recorded prompt messages are joined into the failure text.
        ASSERT_TRUE(window->startedUp()) << prompts.messages.join('\n').toStdString();
    }

    const tools::FleetTill& ordinary(int nth) const { return fleetTill(fleet, tools::TillCase::Ordinary, nth); }

    // Members are destroyed in reverse order, so the window goes before the scripted objects it
    // holds pointers to, and the folder is removed last.
    QTemporaryDir dir;
    tools::Fleet fleet;
    ScriptedPrompts prompts;
    ScriptedNewValuePrompt newValuePrompt;
    ScriptedTillChooser chooser;
    std::unique_ptr<TfrmMain> window;
};

}  // namespace

TEST_F(WorkflowWindowTest, FetchFillsTheGridAndEnablesTheUpdate) {
    chooser.answer = std::vector{kasseItemOf(ordinary(0)), kasseItemOf(ordinary(1))};
    // The update action is disabled until a fetch has filled the grid.
    ASSERT_FALSE(window->actiOppdaterEndringer()->isEnabled());
    window->actiHentInnstillinger()->trigger();

    EXPECT_TRUE(prompts.errors.isEmpty()) << prompts.errors.join('\n').toStdString();
    const QStringList log = window->logLines();
    // With two tills chosen, four lines are logged; the completion message sits at index 0 and the
    // start message at index 3, so the newest line comes first.
    ASSERT_EQ(log.size(), 4);
    EXPECT_TRUE(log[0].endsWith("Fullført henting av TamrikPOS.ini fra kasser."));
    EXPECT_TRUE(log[3].endsWith("Starter henting av TamrikPOS.ini fra kasser."));
    EXPECT_GT(window->workbench().memInnstilling().count(), 0);
    EXPECT_TRUE(window->actiOppdaterEndringer()->isEnabled());
    EXPECT_TRUE(window->centralWidget()->isEnabled());
    EXPECT_EQ(window->statusText(), "");
    EXPECT_FALSE(window->IsDirty());
}

TEST_F(WorkflowWindowTest, UpdateAsksSendsAndGivesTheCommandsBack) {
    chooser.answer = std::vector{kasseItemOf(ordinary(0))};
    window->actiHentInnstillinger()->trigger();
    // Checked before the update so the test can see the update clear it.
    window->cbVisKunEndredeLinjer()->setChecked(true);
    // One true answer, for the single confirmation question the update asks.
    prompts.answers = {true};
    window->actiOppdaterEndringer()->trigger();

    EXPECT_EQ(prompts.questions, QStringList({"Vil du oppdatere TamrikPOS.ini filen på kassene?"}));
    EXPECT_TRUE(prompts.errors.isEmpty()) << prompts.errors.join('\n').toStdString();
    EXPECT_TRUE(window->logLines().first().contains("Sendt ny TamrikPOS.ini fil avd. " + ordinary(0).avdelingsnummer));
    EXPECT_FALSE(window->cbVisKunEndredeLinjer()->isChecked());
    EXPECT_TRUE(window->actiHentInnstillinger()->isEnabled());
    EXPECT_TRUE(window->grMain()->isEnabled());
    EXPECT_TRUE(window->actiNewValue()->isEnabled());
}

TEST_F(WorkflowWindowTest, AnUnreachableTillDuringTheUpdateShowsItsError) {
    chooser.answer = std::vector{kasseItemOf(ordinary(0)), kasseItemOf(ordinary(1))};
    window->actiHentInnstillinger()->trigger();
    const QString file = fleet.tillFile(ordinary(1));
    // Renaming the second till's file makes it unreachable only for the update, since the fetch
    // has already run.
    ASSERT_TRUE(QFile::rename(file, file + ".away"));
    prompts.answers = {true};
    window->actiOppdaterEndringer()->trigger();
    EXPECT_EQ(prompts.errors.size(), 1);
    EXPECT_TRUE(window->logLines().first().contains("Sendt ny TamrikPOS.ini fil avd. " + ordinary(0).avdelingsnummer));
    // With one till failed, the update action stays enabled.
    EXPECT_TRUE(window->actiOppdaterEndringer()->isEnabled());
}

}  // namespace tamrik::testing
