#include "app/MessageBoxPrompts.h"
#include "app/QtTranslations.h"

#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

namespace tamrik {
namespace {

// The question box as a person meets it: its buttons, and what Enter answers.
struct Seen {
    QStringList buttons;
    bool answer = false;
};

Seen askAndPressEnter(Prompts::Tone tone) {
    MessageBoxPrompts prompts;
    Seen seen;
    QTimer::singleShot(0, [&seen] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        for (QAbstractButton* b : box->buttons()) seen.buttons << b->text().remove(QLatin1Char('&'));
        seen.buttons.sort();
        QTest::keyClick(box, Qt::Key_Return);
    });
    seen.answer = prompts.askYesNo(QStringLiteral("Vil du?"), tone);
    return seen;
}

TEST(MessageBoxPromptsTest, NorwegianButtonsAndAWarningDefaultsToNo) {
    const std::unique_ptr<QTranslator> norwegian = loadNorwegianQtTranslator();
    ASSERT_NE(norwegian, nullptr) << "Qt's Norwegian translations (script/bootstrap) are missing";
    QApplication::installTranslator(norwegian.get());

    const Seen warning = askAndPressEnter(Prompts::Tone::Warning);
    const Seen confirmation = askAndPressEnter(Prompts::Tone::Confirmation);
    QApplication::removeTranslator(norwegian.get());

    EXPECT_EQ(warning.buttons, QStringList({"Ja", "Nei"}));
    EXPECT_FALSE(warning.answer) << "Enter on a warning gives up nothing";
    EXPECT_TRUE(confirmation.answer);
}

}  // namespace
}  // namespace tamrik
