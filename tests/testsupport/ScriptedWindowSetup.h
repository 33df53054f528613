#pragma once

#include "app/TfrmMain.h"
#include "testsupport/ScriptedNewValuePrompt.h"
#include "testsupport/ScriptedPrompts.h"

#include <QCoreApplication>

namespace tamrik::testing {

// What a main window over `applicationFolder` needs to run under a test:
// the questions and "Ny verdi" answered from scripts.
inline TfrmMainSetup scriptedWindowSetup(
    const QString& applicationFolder, ScriptedPrompts& prompts, ScriptedNewValuePrompt& newValuePrompt,
    const QString& programFileName = QCoreApplication::applicationFilePath()) {
    TfrmMainSetup s;
    s.programFileName = programFileName;
    s.applicationFolder = applicationFolder;
    s.prompts = &prompts;
    s.newValuePrompt = &newValuePrompt;
    return s;
}

}  // namespace tamrik::testing
