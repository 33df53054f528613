#include "app/MessageBoxPrompts.h"
#include "app/QtTranslations.h"

#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeView>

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

// Qt's file dialog speaks Bokmål, as the rest of the program does, not the
// Nynorsk Debian ships ("Leit i", "Namn", "Lagra"); its buttons keep their
// Alt letters, and so do the question box's.
TEST(MessageBoxPromptsTest, QtsOwnDialogsSpeakBokmaalWithAltLetters) {
    const std::unique_ptr<QTranslator> norwegian = loadNorwegianQtTranslator();
    QApplication::installTranslator(norwegian.get());
    QStringList labels, buttons;
    QString nameHeader;
    {
        QFileDialog dialog;
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        for (const QLabel* label : dialog.findChildren<QLabel*>()) labels << label->text();
        for (const QPushButton* button : dialog.findChildren<QPushButton*>()) buttons << button->text();
        if (const auto* files = dialog.findChild<QTreeView*>("treeView"))
            nameHeader = files->model()->headerData(0, Qt::Horizontal).toString();
    }
    const QString yes = QCoreApplication::translate("QPlatformTheme", "&Yes");
    QApplication::removeTranslator(norwegian.get());

    EXPECT_TRUE(labels.contains("Se i:")) << labels.join(", ").toStdString();
    EXPECT_TRUE(labels.contains("Fil&navn:")) << labels.join(", ").toStdString();
    EXPECT_TRUE(buttons.contains("&Lagre")) << buttons.join(", ").toStdString();
    EXPECT_TRUE(buttons.contains("Avbryt")) << buttons.join(", ").toStdString();
    EXPECT_EQ(nameHeader, "Navn");
    EXPECT_EQ(yes, "&Ja");
}

}  // namespace
}  // namespace tamrik
