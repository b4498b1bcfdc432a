#pragma once

#include "Console.h"
#include "Session.h"

#include <CLI/CLI.hpp>
#include <functional>

namespace quorvane::cli {

// What the subcommands share: how to reach the board, where to write, and the action that the
// chosen subcommand leaves behind for the tool to run once the command line has been parsed.
struct ToolContext {
    const BackendFactory& makeBackend;
    Console& console;
    SessionOptions session;
    std::function<int()> action;
};

// Makes `run` the tool's action once `command` has been chosen on the command line.
template <typename Run> void SetAction(CLI::App& command, ToolContext& context, Run run) {
    command.callback([&context, run] { context.action = run; });
}

// Each adds its subcommands to the program. Their actions return the exit status.
void AddPortCommands(CLI::App& app, ToolContext& context);     // ports, identify, find
void AddSettingsCommands(CLI::App& app, ToolContext& context); // settings get|put
void AddDacCommands(CLI::App& app, ToolContext& context);      // dac get|put
void AddSequenceCommands(CLI::App& app, ToolContext& context); // sequence get|put
void AddFirmwareCommands(CLI::App& app, ToolContext& context); // firmware upload, bootloader,
                                                               // factory-reset
void AddLiveCommands(CLI::App& app, ToolContext& context);     // cc, bend, note
void AddBackupCommands(CLI::App& app, ToolContext& context);   // backup, restore

} // namespace quorvane::cli
