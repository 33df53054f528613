#pragma once

#include "cli/Command.h"

#include <memory>

namespace tamrik::cli {

// One of each command; the registry (CommandRegistry) names and describes them.
std::unique_ptr<Command> makeTillsCommand();
std::unique_ptr<Command> makeHistoryCommand();
std::unique_ptr<Command> makeFetchCommand();
std::unique_ptr<Command> makeDeviationsCommand();
std::unique_ptr<Command> makeStatusCommand();
std::unique_ptr<Command> makePlanCommand();
std::unique_ptr<Command> makeApplyCommand();
std::unique_ptr<Command> makeRestoreCommand();
std::unique_ptr<Command> makeCheckCommand();
std::unique_ptr<Command> makeRemediateCommand();

}  // namespace tamrik::cli
