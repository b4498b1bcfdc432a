#include "Tool.h"

#include "Commands.h"
#include "ExitCodes.h"

#include <CLI/CLI.hpp>
#include <exception>

namespace quorvane::cli {

namespace {

void AddPortOptions(CLI::App& app, SessionOptions& options) {
    app.add_option("--in", options.ports.input,
                   "MIDI input port (the board's output): its number or a fragment of its name");
    app.add_option("--out", options.ports.output,
                   "MIDI output port (the board's input): its number or a fragment of its name");
    app.add_option("--port", options.ports.both,
                   "A fragment of the name of both ports. Without any port option the one "
                   "input/output pair whose names match apart from in/out is used");
    app.add_flag("-v,--verbose", options.verbose,
                 "Print every MIDI message sent (->) and received (<-) in hex, with the time "
                 "since the start, on stderr");
}

} // namespace

int RunTool(const std::vector<std::string>& args, const BackendFactory& makeBackend,
            Console& console) {
    ToolContext context{makeBackend, console, {}, {}};
    CLI::App app{"Backs up, restores and upgrades the Quorvane board in the Halvorn over MIDI: "
                 "its settings, DAC assignments, sequences and firmware.",
                 "quorvane-cli"};
    app.footer(kExitCodeHelp);
    app.require_subcommand(1);
    // The port options may also follow the subcommand.
    app.fallthrough();
    AddPortOptions(app, context.session);
    app.add_flag("-q,--quiet", console.quiet,
                 "Print nothing but errors and results: no success messages, no progress bar");

    AddPortCommands(app, context);
    AddSettingsCommands(app, context);
    AddDacCommands(app, context);
    AddSequenceCommands(app, context);
    AddFirmwareCommands(app, context);
    AddLiveCommands(app, context);

    std::vector<std::string> reversed(args.rbegin(), args.rend() - 1);
    try {
        app.parse(reversed);
    } catch (const CLI::ParseError& error) {
        return app.exit(error, console.out, console.err) == 0 ? ExitOk : ExitUsage;
    }
    try {
        return context.action();
    } catch (const std::exception& error) {
        console.err << "quorvane-cli: " << error.what() << '\n';
        return ExitInternal;
    }
}

} // namespace quorvane::cli
