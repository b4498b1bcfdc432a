// The subcommands about the ports and the board's identity.
#include "BoardFinder.h"
#include "Commands.h"
#include "ExitCodes.h"
#include "VersionText.h"
#include "link/LinkMessages.h"

namespace quorvane::cli {

namespace {

int ListPorts(ToolContext& context) {
    BoardSession session(context.makeBackend, context.session, context.console);
    session.ListPorts();
    const PortTable& table = session.link().MidiPortTable;
    PrintPorts(context.console.out, table);
    return HasPorts(table) ? ExitOk : ExitPort;
}

void PrintIdentity(std::ostream& out, const std::string& identity, std::uint16_t version) {
    if (identity.empty()) {
        // Something answered, but not with an identity reply: the editor shows " [ ]".
        out << "Identity: [ ]\nFirmware: unknown\n";
    } else {
        out << "Identity: [" << identity << "]\n"
            << "Firmware: " << VersionText(version) << '\n';
    }
}

int Identify(ToolContext& context) {
    BoardSession session(context.makeBackend, context.session, context.console);
    if (const int status = session.Open(true); status != ExitOk) {
        return status;
    }
    PrintIdentity(context.console.out, session.link().DeviceIdentity(),
                  session.link().FirmwareVersion());
    return ExitOk;
}

int Find(ToolContext& context) {
    Console& console = context.console;
    const BoardSearch search = FindBoards(context.makeBackend, context.session, console);
    for (const std::string& problem : search.problems) {
        console.err << problem << '\n';
    }
    if (!HasPorts(search.ports)) {
        console.err << kNoPortsFound << '\n';
        return ExitPort;
    }
    if (search.boards.empty()) {
        PrintFailure(console, BoardNotFoundMessage());
        return ExitNoBoard;
    }
    for (std::size_t i = 0; i < search.boards.size(); ++i) {
        const FoundBoard& board = search.boards[i];
        console.out << (i == 0 ? "" : "\n") << "Input " << board.input << ": "
                    << search.ports.Inputs[board.input].Name << "\nOutput " << board.output << ": "
                    << search.ports.Outputs[board.output].Name << '\n';
        PrintIdentity(console.out, board.identity.text, board.identity.firmwareVersion);
        console.out << "Use: --in " << board.input << " --out " << board.output << '\n';
    }
    return ExitOk;
}

} // namespace

void AddPortCommands(CLI::App& app, ToolContext& context) {
    app.add_subcommand("ports", "List the numbered MIDI input and output ports")
        ->callback([&context] { context.action = [&context] { return ListPorts(context); }; });
    app.add_subcommand("identify", "Show the board's identity text and firmware version")
        ->callback([&context] { context.action = [&context] { return Identify(context); }; });
    app.add_subcommand("find",
                       "Ask every output port for the board's identity while listening on every "
                       "input port, and list each input/output pair behind which a board "
                       "answers, with --in and --out to choose it. Exits with 4 when none does")
        ->callback([&context] { context.action = [&context] { return Find(context); }; });
}

} // namespace quorvane::cli
