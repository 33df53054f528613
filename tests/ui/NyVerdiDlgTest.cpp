/*
 * Tests TfrmNyVerdiDlg the way a person meets it. The fixture sets the department and till texts,
 * shows the dialog and waits until it is active, so that key presses reach the focused widget.
 * Each test finds widgets by object name, types, clicks or presses keys, and then reads the
 * outcome back through the dialog's getters or a spy on finished(). The spy's first argument is
 * the result code, Accepted or Rejected. Together the tests cover the opening state and texts, the
 * section list, the rule that enables OK, untrimmed read-back, placement and all-tills, tab order,
 * which keys close the dialog, and the buttons.
 */
#include "ui/NyVerdiDlg.h"

#include "testsupport/QtPrinters.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <ostream>

using namespace tamrik;

namespace {

// The dialog as a person meets it: shown, active, keys going to the focus.
class NyVerdiDlgTest : public ::testing::Test {
protected:
    // The texts are set before show() so the first paint already carries them; the test aborts if
    // the window never becomes active, since keys sent later would reach no focus.
    void SetUp() override {
        dialog.setDepartmentText("12 Storgata 1");
        dialog.setTillText("3");
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    }

    template <class W>
    W* widget(const char* name) {
        // EXPECT rather than ASSERT, so a missing object is reported with its name while the
        // helper still returns, giving nullptr to the caller.
        auto* found = dialog.findChild<W*>(name);
        EXPECT_NE(found, nullptr) << name;
        return found;
    }

    QComboBox* section() { return widget<QComboBox>("edSeksjon"); }
    QLineEdit* setting() { return widget<QLineEdit>("edInnstilling"); }
    QLineEdit* value() { return widget<QLineEdit>("edVerdi"); }
    QPushButton* ok() { return widget<QPushButton>("OKBtn"); }

    // Types into each field as a person would: click into it, then the keys.
    void typeEntries(const QString& sectionText, const QString& settingText, const QString& valueText) {
        typeInto(section(), sectionText);
        typeInto(setting(), settingText);
        typeInto(value(), valueText);
    }
    void typeInto(QWidget* field, const QString& text) {
        // Focus is moved first, as a click would move it, so that later pressOnFocus() calls and
        // the tab order test start from this field.
        field->setFocus(Qt::MouseFocusReason);
        QTest::keyClicks(field, text);
    }
    // The key goes to whatever holds focus, so the dialog's own handling of Return, Enter, Escape
    // and Tab is exercised as with a real keyboard.
    void pressOnFocus(Qt::Key key) { QTest::keyClick(QApplication::focusWidget(), key); }
    // On the button's own mark, where a click always lands.
    void clickCheckMark(QAbstractButton* button) {
        QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(6, button->height() / 2));
    }

    // Only labels that are visible count, so a hidden label that carries the right text cannot
    // make the texts test pass.
    QStringList visibleTexts() {
        QStringList texts;
        for (const QLabel* label : dialog.findChildren<QLabel*>())
            if (label->isVisible()) texts << label->text();
        return texts;
    }

    TfrmNyVerdiDlg dialog;
    // Created together with the dialog, the spy records every finished(int) from the start; each
    // entry's first argument is the result code.
    QSignalSpy finished{&dialog, &QDialog::finished};
};

TEST_F(NyVerdiDlgTest, OpensEmptyOnTheSettingsFileWithAllTillsChecked) {
    EXPECT_EQ(dialog.windowTitle(), "Ny verdi");
    EXPECT_EQ(dialog.minimumSize(), dialog.maximumSize()) << "fixed-size frame";
    // The frame is centred on the available area of the screen it is shown on.
    EXPECT_EQ(dialog.frameGeometry().center(), dialog.screen()->availableGeometry().center());

    EXPECT_EQ(section()->currentText(), "");
    EXPECT_EQ(setting()->text(), "");
    EXPECT_EQ(value()->text(), "");
    EXPECT_TRUE(widget<QRadioButton>("rbTamrikPosIni")->isChecked());
    EXPECT_FALSE(widget<QRadioButton>("rbRegisteret")->isChecked());
    EXPECT_EQ(dialog.verdiType(), "TamrikPOS.ini");
    EXPECT_TRUE(widget<QCheckBox>("cbAlle")->isChecked());
    EXPECT_TRUE(dialog.addToAllTills());

    EXPECT_FALSE(ok()->isEnabled());
    EXPECT_TRUE(ok()->isDefault());
    EXPECT_TRUE(widget<QPushButton>("CancelBtn")->isEnabled());

    QWidget* focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr);
    // A combo box's focus may sit on its inner line editor, so a descendant of the section box
    // also counts.
    EXPECT_TRUE(focus == section() || section()->isAncestorOf(focus));
}

TEST_F(NyVerdiDlgTest, ShowsItsTextsAndTheTillGivenByTheCaller) {
    EXPECT_EQ(dialog.size(), QSize(596, 388));
    EXPECT_EQ(dialog.minimumSize(), dialog.maximumSize()) << "a fixed-size frame";
    const QStringList texts = visibleTexts();
    for (const char* expected : {"Ny verdi legges til på:", "Avdeling:", "Kasse:", "Seksjon:",
                                 "Navn på verdi", "Verdi:", "12 Storgata 1", "3"})
        EXPECT_TRUE(texts.contains(QString::fromUtf8(expected))) << expected;
    EXPECT_EQ(widget<QLabel>("lblAvdeling")->text(), "12 Storgata 1");
    EXPECT_EQ(widget<QLabel>("lblKasse")->text(), "3");

    EXPECT_EQ(widget<QGroupBox>("rgType")->title(), "Plassering av innstillinga: ");
    EXPECT_EQ(widget<QRadioButton>("rbTamrikPosIni")->text(), "TamrikPOS.ini");
    EXPECT_EQ(widget<QRadioButton>("rbRegisteret")->text(), "Registeret");
    EXPECT_EQ(widget<QCheckBox>("cbAlle")->text(), "Legg til alle kasser i utvalget");
    EXPECT_EQ(ok()->text(), "OK");
    EXPECT_EQ(widget<QPushButton>("CancelBtn")->text(), "Avbryt");
}

TEST_F(NyVerdiDlgTest, OffersTheKnownSectionsInOrder) {
    const QStringList expected = {
        "navn",         "AdvertDisplay", "Appearance", "Backup",       "BankTerminal",
        "CEDevice",     "CustomerCard",  "Database",   "Debug",        "Display",
        "General",      "Labels",        "Mifare",     "Oculos",       "Ping",
        "Preh",         "Printer",       "Reporting",  "Scanner",      "Security",
        "SignaturePad", "StickyStreet",  "Timelog",    "Undocumented", "WebBrowser"};
    QStringList entries;
    // 25 entries; TypedSectionIsNotCompletedOrReplacedByAListedOne relies on that count to show
    // that nothing was added.
    for (int i = 0; i < section()->count(); ++i) entries << section()->itemText(i);
    EXPECT_EQ(entries, expected);
}

TEST_F(NyVerdiDlgTest, ChoosingAListedSectionFillsTheField) {
    // The section comes from the list; typeEntries() then types nothing into it, so the chosen
    // text stays while the other two fields are filled.
    section()->setCurrentIndex(section()->findText("Printer"));
    typeEntries("", "Port", "COM1");
    EXPECT_EQ(dialog.sectionText(), "Printer");
    EXPECT_TRUE(ok()->isEnabled());
}

TEST_F(NyVerdiDlgTest, OkIsEnabledOnlyWhileNoTextIsBlank) {
    const struct {
        const char* section;
        const char* setting;
        const char* value;
        bool enabled;
    } cases[] = {
        {"General", "Language", "nb", true},
        {" General ", "  Language", "nb  ", true},  // blanks around a text do not matter
        {"Nytt", "Egen", "x", true},                // a section not in the list
        {"", "Language", "nb", false},
        {"General", "", "nb", false},
        {"General", "Language", "", false},
        {"   ", "Language", "nb", false},
        {"General", "   ", "nb", false},
        {"General", "Language", "   ", false},
        {"General", "\t", "nb", false},  // control characters count as blank
    };
    // Each case sets all three texts directly and overwrites the previous case, so the rule for OK
    // has to follow changes that are not typed as well. For example, " General " with blanks
    // around it still enables OK, and "\t" alone does not.
    for (const auto& c : cases) {
        section()->setEditText(c.section);
        setting()->setText(c.setting);
        value()->setText(c.value);
        EXPECT_EQ(ok()->isEnabled(), c.enabled)
            << '"' << c.section << "\" \"" << c.setting << "\" \"" << c.value << '"';
    }
}

TEST_F(NyVerdiDlgTest, EmptyingAnyFieldDisablesOkAgain) {
    const struct {
        const char* name;
        std::function<void()> empty;
    } cases[] = {
        {"section", [this] { section()->clearEditText(); }},
        {"setting", [this] { setting()->clear(); }},
        {"value", [this] { value()->clear(); }},
    };
    for (const auto& c : cases) {
        section()->setEditText("General");
        setting()->setText("Language");
        value()->setText("nb");
        ASSERT_TRUE(ok()->isEnabled());
        // Every round starts with all three fields filled and OK asserted enabled, so a failure
        // points only at the field emptied here.
        c.empty();
        EXPECT_FALSE(ok()->isEnabled()) << c.name;
    }
}

TEST_F(NyVerdiDlgTest, ReturnsTheTextsExactlyAsTyped) {
    // Keys are typed rather than set, so the leading and trailing blanks pass through the editors'
    // own key handling before they are read back.
    typeEntries(" General ", "  Language", "nb  ");
    EXPECT_TRUE(ok()->isEnabled());
    EXPECT_EQ(dialog.sectionText(), " General ");
    EXPECT_EQ(dialog.settingText(), "  Language");
    EXPECT_EQ(dialog.valueText(), "nb  ");
}

TEST_F(NyVerdiDlgTest, TypedSectionIsNotCompletedOrReplacedByAListedOne) {
    // "deb" is a prefix of "Debug" and "debug" matches it but for letter case:
    // the person's own text is what the command must see.
    typeEntries("deb", "Level", "3");
    EXPECT_EQ(dialog.sectionText(), "deb");

    section()->clearEditText();
    typeInto(section(), "debug");
    // Return in the section editor must neither pick the listed "Debug" nor add "debug" to the
    // list, and it must accept the dialog.
    pressOnFocus(Qt::Key_Return);
    ASSERT_EQ(finished.count(), 1);
    EXPECT_EQ(finished.at(0).at(0).toInt(), QDialog::Accepted);
    EXPECT_EQ(dialog.sectionText(), "debug");
    EXPECT_EQ(section()->count(), 25) << "typed names are not added to the list";
}

TEST_F(NyVerdiDlgTest, VerdiTypeFollowsThePlacementChosen) {
    const struct {
        const char* click;
        const char* type;
    } cases[] = {{"rbRegisteret", "Registeret"}, {"rbTamrikPosIni", "TamrikPOS.ini"}};
    for (const auto& c : cases) {
        // The first click moves the placement away from the default TamrikPOS.ini and the second
        // moves it back, so both directions are read.
        clickCheckMark(widget<QRadioButton>(c.click));
        EXPECT_EQ(dialog.verdiType(), c.type);
    }
}

TEST_F(NyVerdiDlgTest, UncheckingAllTillsIsReadBack) {
    // cbAlle opens checked, so one click on its mark unchecks it.
    clickCheckMark(widget<QCheckBox>("cbAlle"));
    EXPECT_FALSE(dialog.addToAllTills());
}

TEST_F(NyVerdiDlgTest, TabWalksTheFieldsThenTheButtons) {
    typeEntries("General", "Language", "nb");
    // All three fields are filled first, so OK is enabled and can take part in the tab chain;
    // focus then starts in the section field.
    section()->setFocus(Qt::TabFocusReason);

    const QStringList order = {"edInnstilling", "edVerdi", "OKBtn",    "rbTamrikPosIni",
                               "CancelBtn",     "cbAlle",  "edSeksjon"};
    // Seven Tab presses walk the chain and end back on edSeksjon, which shows that the cycle
    // closes.
    for (const QString& expected : order) {
        pressOnFocus(Qt::Key_Tab);
        QWidget* focus = QApplication::focusWidget();
        // The section list's own editor counts as the section field.
        while (focus && focus->objectName().isEmpty()) focus = focus->parentWidget();
        ASSERT_NE(focus, nullptr);
        EXPECT_EQ(focus->objectName(), expected);
    }
}

struct KeyCase {
    const char* name;
    bool filledIn;
    const char* focus;
    Qt::Key key;
    int result;  // -1: the dialog stays open
};
// Gives googletest the case's name to print in place of a dump of the struct's bytes.
void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.name; }

class NyVerdiDlgKeys : public NyVerdiDlgTest, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(NyVerdiDlgKeys, CloseTheDialogOnlyAsAllowed) {
    const KeyCase& c = GetParam();
    if (c.filledIn) typeEntries("General", "Language", "nb");
    // TabFocusReason puts focus on the named widget as a Tab press would.
    widget<QWidget>(c.focus)->setFocus(Qt::TabFocusReason);

    pressOnFocus(c.key);

    // With -1 the key must leave the dialog open and emit nothing; otherwise exactly one
    // finished() carries the expected result and hides the dialog.
    if (c.result < 0) {
        EXPECT_EQ(finished.count(), 0);
        EXPECT_TRUE(dialog.isVisible());
    } else {
        ASSERT_EQ(finished.count(), 1);
        EXPECT_EQ(finished.at(0).at(0).toInt(), c.result);
        EXPECT_FALSE(dialog.isVisible());
    }
}

// Return and keypad Enter accept only while OK is enabled, and then from any of the fields
// checked, the all-tills box included; Escape rejects whether or not OK is enabled. The
// generator's lambda names each instance after its case.
INSTANTIATE_TEST_SUITE_P(
    EnterAndEscape, NyVerdiDlgKeys,
    ::testing::Values(
        KeyCase{"EnterWhileOkDisabledDoesNothing", false, "edSeksjon", Qt::Key_Return, -1},
        KeyCase{"KeypadEnterWhileOkDisabledDoesNothing", false, "edVerdi", Qt::Key_Enter, -1},
        KeyCase{"EnterInSectionGivesOk", true, "edSeksjon", Qt::Key_Return, QDialog::Accepted},
        KeyCase{"EnterInSettingGivesOk", true, "edInnstilling", Qt::Key_Return, QDialog::Accepted},
        KeyCase{"EnterInValueGivesOk", true, "edVerdi", Qt::Key_Enter, QDialog::Accepted},
        KeyCase{"EnterOnAllTillsGivesOk", true, "cbAlle", Qt::Key_Return, QDialog::Accepted},
        KeyCase{"EscapeWhileOkDisabledGivesCancel", false, "edSeksjon", Qt::Key_Escape, QDialog::Rejected},
        KeyCase{"EscapeWhileOkEnabledGivesCancel", true, "edSeksjon", Qt::Key_Escape, QDialog::Rejected},
        KeyCase{"EscapeInValueGivesCancel", true, "edVerdi", Qt::Key_Escape, QDialog::Rejected}),
    [](const auto& info) { return std::string(info.param.name); });

// The fields are filled, so OK is enabled; closing the frame must still reject rather than accept.
TEST_F(NyVerdiDlgTest, ClosingTheFrameGivesCancel) {
    typeEntries("General", "Language", "nb");
    dialog.close();
    ASSERT_EQ(finished.count(), 1);
    EXPECT_EQ(finished.at(0).at(0).toInt(), QDialog::Rejected);
}

TEST_F(NyVerdiDlgTest, ButtonsGiveTheirResults) {
    const struct {
        const char* button;
        int result;
    } cases[] = {{"OKBtn", QDialog::Accepted}, {"CancelBtn", QDialog::Rejected}};
    for (const auto& c : cases) {
        // Both cases share one dialog, so the spy is cleared, and the dialog is shown again after
        // the first click has hidden it.
        finished.clear();
        typeEntries("General", "Language", "nb");
        dialog.show();
        QTest::mouseClick(widget<QPushButton>(c.button), Qt::LeftButton);
        ASSERT_EQ(finished.count(), 1) << c.button;
        EXPECT_EQ(finished.at(0).at(0).toInt(), c.result) << c.button;
    }
}

}  // namespace
