#pragma once

#include "workbench/FleetRun.h"
#include "workbench/TillRestore.h"
#include "workbench/TillWorkflows.h"

#include <memory>

namespace tamrik {

// A restore of one till, on a worker as any run's tills are: the store
// reads the till's files again under its lock and refuses a waiting file
// the request does not allow replacing (the run then fails with
// WaitingFileInTheWay). A restored till's rows are marked outdated.
std::unique_ptr<FleetRun> makeRestoreRun(const TillWorkflows::Dependencies& dependencies,
                                         const RestoreRequest& request, QByteArray bytes);

}  // namespace tamrik
