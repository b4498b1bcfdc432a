/*
 * Turns a command line into one action and its exit status. The option and subcommand setup binds
 * parser entries to the fields of a shared context; parsing fills them, and the MIDI service
 * choice is then checked and stored. Only after that does the chosen action run, because a session
 * reads its options when it is built. Parse errors, a bad service name and exceptions from the
 * action each end in an exit status.
 */
#include "Tool.h"

#include "Commands.h"
#include "ExitCodes.h"
#include "VersionText.h"

#include <CLI/CLI.hpp>
#include <exception>
#include <optional>

namespace quorvane::cli {

namespace {

// The parser keeps references to these fields, so `options` must live until parsing is done.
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
                 "since the start, on stderr, and every exchange made again");
    app.add_option("--retries", options.retries,
                   "How many more times an exchange that reads, or writes a value the board "
                   "stores (settings, DAC routing, a sequence), is made when no reply comes in "
                   "time. Firmware data, the bootloader and the factory reset are never repeated")
        ->capture_default_str()
        ->check(CLI::Range(0, 100));
}

} // namespace

int RunTool(const std::vector<std::string>& args, const BackendFactory& makeBackend,
            Console& console) {
    // Declared before `app`, whose options and callbacks refer to it, so it is destroyed after the
    // parser.
    ToolContext context{makeBackend, console, {}, {}};
    CLI::App app{"Backs up, restores and upgrades the Quorvane board in the Halvorn over MIDI: "
                 "its settings, DAC assignments, sequences and firmware.",
                 "quorvane-cli"};
    app.footer(kExitCodeHelp);
    app.set_version_flag("--version", ToolVersionText(), "Print the tool's version and exit");
    // Without a subcommand parsing fails, so the call of context.action below is not reached with
    // no command chosen.
    app.require_subcommand(1);
    // The same options on every system: on Windows the parser would otherwise also take "/name"
    // for an option, and with it a file name that begins with a slash.
    app.allow_windows_style_options(false);
    // The port options may also follow the subcommand.
    app.fallthrough();
    AddPortOptions(app, context.session);
    // Bound to the caller's console, so the flag takes effect there as soon as it is parsed.
    app.add_flag("-q,--quiet", console.quiet,
                 "Print nothing but errors and results: no success messages, no progress bar");
    // Optional, so that an option left out can be told from one given with a value.
    std::optional<std::string> apiName;
    app.add_option(std::string("--") + rtmidi::kMidiApiOption, apiName, rtmidi::kMidiApiHelp)
        ->type_name(rtmidi::kMidiApiNames);

    AddPortCommands(app, context);
    AddSettingsCommands(app, context);
    AddDacCommands(app, context);
    AddSequenceCommands(app, context);
    AddFirmwareCommands(app, context);
    AddLiveCommands(app, context);
    AddBackupCommands(app, context);

    // CLI11 takes a vector of arguments in reverse order and without the program's name.
    // {"quorvane-cli", "settings", "get"} becomes {"get", "settings"}: rend() - 1 stops short of
    // args[0], so `args` must hold at least that one element.
    std::vector<std::string> reversed(args.rbegin(), args.rend() - 1);
    try {
        app.parse(reversed);
    } catch (const CLI::ParseError& error) {
        // Help and version requests also arrive here as exceptions, with exit code 0, and count as
        // success. Every other parse error becomes ExitUsage, whatever number CLI11 gives it.
        return app.exit(error, console.out, console.err) == 0 ? ExitOk : ExitUsage;
    }
    const rtmidi::MidiApiRequest api = rtmidi::RequestedMidiApi(apiName);
    if (!api.error.empty()) {
        console.err << "quorvane-cli: " << api.error << '\n';
        return ExitUsage;
    }
    context.session.api = api.choice;
    // Keeps an exception of the action, such as one thrown while its session is built, from
    // leaving the tool without a message and a status.
    try {
        return context.action();
    } catch (const std::exception& error) {
        console.err << "quorvane-cli: " << error.what() << '\n';
        return ExitInternal;
    }
}

} // namespace quorvane::cli
