#pragma once

#include <QString>

namespace tamrik {

// What the program asks of a person, without a window: the main window
// answers with message boxes, tests with scripted answers.
class Prompts {
public:
    // A warning's Yes gives up work or data (unsent changes, files cut by a
    // filter): its No is the default answer, which Enter gives.
    enum class Tone { Confirmation, Warning };
    // The button that answers when the person just presses Enter.
    enum class Default { Yes, No };

    virtual ~Prompts() = default;

    // A question with the buttons Yes and No; true only for Yes.
    virtual bool askYesNo(const QString& text, Tone tone = Tone::Confirmation,
                          Default byDefault = Default::Yes) = 0;
    // The same with a check box beside the buttons, unticked at first: the
    // answer and whether the box was ticked. Where there is no box to tick
    // (a terminal), the question alone is asked.
    struct Answer {
        bool yes = false;
        bool optionTicked = false;
    };
    virtual Answer askYesNoWithOption(const QString& text, const QString& option,
                                      Tone tone = Tone::Confirmation, Default byDefault = Default::Yes) {
        (void)option;
        return {askYesNo(text, tone, byDefault), false};
    }
    // A failure that ended a command, in an error box.
    virtual void showError(const QString& text) = 0;
    // A plain message with an OK button.
    virtual void showMessage(const QString& text) = 0;

    // Asked before a file is sent with immediate effect (status 2).
    bool confirmRestart() { return askYesNo(QStringLiteral("TamrikPOS vil omstartes. Vil du fortsette?")); }
};

}  // namespace tamrik
