#pragma once

#include "cli/Command.h"

#include <memory>
#include <vector>

namespace tamrik::cli {

// One command as the program knows it: what the overview says of it and how
// to make one. Its options and its own --help are the command's.
struct RegisteredCommand {
    QString name;
    QString arguments;    // shown after the name in the overview
    QString description;  // one line
    std::unique_ptr<Command> (*make)();
};

// Every command of tamrikpos, in the order the overview lists them.
const std::vector<RegisteredCommand>& registeredCommands();

// The command of this name, or nullptr.
std::unique_ptr<Command> commandNamed(const QString& name);

// tamrikpos --help: the overview, its list of commands drawn from the registry.
QString programHelp();

}  // namespace tamrik::cli
