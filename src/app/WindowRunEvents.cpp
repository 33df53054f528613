#include "app/WindowRunEvents.h"

#include "app/LogPage.h"
#include "app/RunStatusBar.h"
#include "app/SettingsPage.h"
#include "ui/SettingsGrid.h"
#include "workbench/SettingsWorkbench.h"

#include <QCheckBox>
#include <QSignalBlocker>

namespace tamrik {

void WindowRunEvents::AddToLog(const QString& text, bool isError) {
    p_.log.add(text, isError, p_.clock.now());
}

void WindowRunEvents::ShowStatus(const QString& text) { p_.statusBar.showStatus(text); }

void WindowRunEvents::runStarted(WorkflowActivity activity) {
    if (activity == WorkflowActivity::Fetching) {
        // The whole window waits; the selection dialog is a window of its
        // own and stays usable.
        p_.central.setEnabled(false);
        return;
    }
    // The update has switched the changed-lines view off.
    const QSignalBlocker quiet(p_.page.onlyChangedLinesBox());
    p_.page.onlyChangedLinesBox()->setChecked(p_.workbench.onlyChangedLinesShown());
    p_.blockCommands(true);
}

void WindowRunEvents::runFinished(WorkflowActivity activity) {
    if (activity == WorkflowActivity::Fetching)
        p_.central.setEnabled(true);
    else
        p_.blockCommands(false);
    p_.runEnded();
    p_.page.grid().focusFirstRow();
}

void WindowRunEvents::showProgress(int done, int total, int failed) {
    p_.statusBar.showRunProgress(done, total, failed);
}

void WindowRunEvents::endProgress() { p_.statusBar.endProgress(); }

}  // namespace tamrik
