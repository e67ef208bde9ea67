// The sub-commands of asc. Each Add... function declares its command and
// options on the application and makes *action run it once CLI11 has parsed
// the command line; the action answers the process's exit status.
#pragma once

#include <functional>

#include <CLI/CLI.hpp>

using CommandAction = std::function<int()>;

void AddInfoCommand(CLI::App& app, CommandAction* action);
void AddCatCommand(CLI::App& app, CommandAction* action);
void AddCopyCommand(CLI::App& app, CommandAction* action);
void AddConvertCommand(CLI::App& app, CommandAction* action);
void AddCheckCommand(CLI::App& app, CommandAction* action);
void AddRunCommand(CLI::App& app, CommandAction* action);
