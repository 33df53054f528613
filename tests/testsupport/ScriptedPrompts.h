#pragma once

#include "workbench/Prompts.h"

#include <gtest/gtest.h>
#include <QStringList>
#include <deque>
#include <optional>
#include <vector>

namespace tamrik::testing {

// Answers Yes/No questions from a script and keeps everything it was shown.
class ScriptedPrompts : public Prompts {
public:
    bool askYesNo(const QString& text, Tone tone, Default byDefault) override {
        questions << text;
        tones.push_back(tone);
        defaults.push_back(byDefault);
        if (answers.empty()) {
            if (unscripted) return *unscripted;
            ADD_FAILURE() << "unexpected question: " << text.toStdString();
            return false;
        }
        const bool answer = answers.front();
        answers.pop_front();
        return answer;
    }
    Answer askYesNoWithOption(const QString& text, const QString& option, Tone tone,
                              Default byDefault) override {
        options << option;
        const bool ticked = !optionTicks.empty() && optionTicks.front();
        if (!optionTicks.empty()) optionTicks.pop_front();
        return {askYesNo(text, tone, byDefault), ticked};
    }
    void showError(const QString& text) override { errors << text; }
    void showMessage(const QString& text) override { messages << text; }

    std::deque<bool> answers;
    // Whether the check box of each question that has one is ticked (unticked when not scripted).
    std::deque<bool> optionTicks;
    QStringList options;
    // The answer to a question the script does not cover; without one such a
    // question fails the test.
    std::optional<bool> unscripted;
    QStringList questions;
    std::vector<Tone> tones;
    std::vector<Default> defaults;
    QStringList errors;
    QStringList messages;
};

}  // namespace tamrik::testing
