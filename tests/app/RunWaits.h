#pragma once

#include "app/TfrmMain.h"

#include <QTest>

namespace tamrik::testing {

// A fetch, an update or a status read goes on from the event loop after the
// command that started it has returned: waits, the window's events running
// meanwhile, until it has ended (its error box shown, if any).
inline bool waitForRunEnd(const TfrmMain& window, int timeoutMs = 60000) {
    return QTest::qWaitFor([&] { return !window.running(); }, timeoutMs);
}

}  // namespace tamrik::testing
