#pragma once

#include "workbench/NewValuePrompt.h"

#include <vector>

namespace tamrik::testing {

// Answers "Ny verdi" with a scripted entry (or a cancel) and keeps what it
// was asked.
class ScriptedNewValuePrompt : public NewValuePrompt {
public:
    ScriptedNewValuePrompt() = default;  // cancels
    explicit ScriptedNewValuePrompt(NewValueAnswer answer) : answer(std::move(answer)) {}

    std::optional<NewValueAnswer> ask(const NewValueRequest& request) override {
        requests.push_back(request);
        return answer;
    }

    std::optional<NewValueAnswer> answer;
    std::vector<NewValueRequest> requests;
};

// An answer for the settings file, added to every till unless said otherwise.
inline NewValueAnswer newValueAnswer(const QString& section, const QString& setting, const QString& value,
                                     bool allTills = true,
                                     const QString& type = QStringLiteral("TamrikPOS.ini")) {
    NewValueAnswer a;
    a.type = type;
    a.section = section;
    a.setting = setting;
    a.value = value;
    a.allTills = allTills;
    return a;
}

}  // namespace tamrik::testing
