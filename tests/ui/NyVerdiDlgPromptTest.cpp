/*
 * Tests NyVerdiDlgPrompt, which puts a TfrmNyVerdiDlg under an owner widget, runs it modally and
 * turns the person's choice into an optional answer. Because ask() blocks in that modal run,
 * whenShown() queues the person's part on a zero-delay timer, which first fires inside that run.
 * The helper finds the dialog among the owner's children, records the department and till labels
 * it shows, and then plays the part. The cases are OK, Cancel, two questions in a row, and the
 * owner being deleted while a question is open.
 */
#include "ui/NyVerdiDlgPrompt.h"

#include "ui/NyVerdiDlg.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>

using namespace tamrik;

namespace {

// The prompt shows the dialog modally; the person's part is played from the
// event loop of that modal run.
class NyVerdiDlgPromptTest : public ::testing::Test {
protected:
    void whenShown(std::function<void(TfrmNyVerdiDlg&)> person) {
        // The owner is the timer's context, so the lambda is dropped if the owner goes first; the
        // zero delay makes it run on the first event loop pass, which is the one inside ask().
        QTimer::singleShot(0, &owner, [this, person] {
            auto* dialog = owner.findChild<TfrmNyVerdiDlg*>();
            ASSERT_NE(dialog, nullptr) << "the dialog belongs to the owner window";
            EXPECT_TRUE(dialog->isModal());
            // Kept in fixture members so a test can compare them after ask() has returned and the
            // dialog is gone.
            shownDepartment = dialog->findChild<QLabel*>("lblAvdeling")->text();
            shownTill = dialog->findChild<QLabel*>("lblKasse")->text();
            person(*dialog);
        });
    }

    static void fillIn(TfrmNyVerdiDlg& dialog) {
        // Blanks on both ends stay in, so OkGivesTheEntriesAsTyped can show that ask() hands the
        // texts on untrimmed.
        dialog.findChild<QComboBox*>("edSeksjon")->setEditText(" Printer");
        dialog.findChild<QLineEdit*>("edInnstilling")->setText("Port ");
        dialog.findChild<QLineEdit*>("edVerdi")->setText("COM1");
    }

    QWidget owner;
    NyVerdiDlgPrompt prompt{&owner};
    QString shownDepartment;
    QString shownTill;
};

TEST_F(NyVerdiDlgPromptTest, OkGivesTheEntriesAsTyped) {
    whenShown([](TfrmNyVerdiDlg& dialog) {
        fillIn(dialog);
        dialog.findChild<QRadioButton*>("rbRegisteret")->setChecked(true);
        dialog.findChild<QCheckBox*>("cbAlle")->setChecked(false);
        dialog.findChild<QPushButton*>("OKBtn")->click();
    });

    // The till text " 3" keeps its leading blank to show that the label displays the caller's text
    // unchanged.
    const auto answer = prompt.ask({"12 Storgata 1", " 3"});

    EXPECT_EQ(shownDepartment, "12 Storgata 1");
    EXPECT_EQ(shownTill, " 3");
    ASSERT_TRUE(answer.has_value());
    // The answer's type is the text of the placement button that was checked.
    EXPECT_EQ(answer->type, "Registeret");
    EXPECT_EQ(answer->section, " Printer");
    EXPECT_EQ(answer->setting, "Port ");
    EXPECT_EQ(answer->value, "COM1");
    EXPECT_FALSE(answer->allTills);
}

TEST_F(NyVerdiDlgPromptTest, CancelGivesNoAnswer) {
    whenShown([](TfrmNyVerdiDlg& dialog) {
        fillIn(dialog);
        dialog.findChild<QPushButton*>("CancelBtn")->click();
    });
    EXPECT_FALSE(prompt.ask({"1", "1"}).has_value());
}

TEST_F(NyVerdiDlgPromptTest, EachQuestionStartsFreshAndLeavesNoDialogBehind) {
    whenShown([](TfrmNyVerdiDlg& dialog) {
        fillIn(dialog);
        dialog.findChild<QPushButton*>("OKBtn")->click();
    });
    ASSERT_TRUE(prompt.ask({"1", "1"}).has_value());
    // Once ask() has returned, no dialog is left among the owner's children, so repeated questions
    // do not pile up dialogs.
    EXPECT_EQ(owner.findChild<TfrmNyVerdiDlg*>(), nullptr);

    whenShown([](TfrmNyVerdiDlg& dialog) {
        // The first question's entries must not carry over: a blank section, the TamrikPOS.ini
        // placement and all tills checked make up the dialog's opening state.
        EXPECT_EQ(dialog.sectionText(), "");
        EXPECT_EQ(dialog.verdiType(), "TamrikPOS.ini");
        EXPECT_TRUE(dialog.addToAllTills());
        dialog.reject();
    });
    EXPECT_FALSE(prompt.ask({"1", "1"}).has_value());
    EXPECT_EQ(owner.findChild<TfrmNyVerdiDlg*>(), nullptr);
}

}  // namespace

namespace {

TEST(NyVerdiDlgPromptOwnerGone, ClosingTheOwnerWhileAskingGivesNoAnswerAndNoCrash) {
    auto* owner = new QWidget;
    // The timer has no context object, so it still fires inside ask()'s modal run after the owner
    // it deletes is gone.
    NyVerdiDlgPrompt prompt(owner);
    QTimer::singleShot(0, [owner] { delete owner; });  // takes the open dialog with it
    EXPECT_FALSE(prompt.ask({"1", "1"}).has_value());
}

}  // namespace
