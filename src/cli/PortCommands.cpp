// The subcommands about the ports and the board's identity.
#include "BoardFinder.h"
#include "BoardStep.h"
#include "Commands.h"
#include "ExitCodes.h"
#include "VersionText.h"
#include "link/Identity.h"
#include "link/LinkMessages.h"

#include <optional>

namespace quorvane::cli {

namespace {

int ListPorts(ToolContext& context) {
    BoardSession session(context.makeBackend, context.session, context.console);
    session.ListPorts();
    const PortTable& table = session.link().MidiPortTable;
    PrintPorts(context.console.out, table);
    return HasPorts(table) ? ExitOk : ExitPort;
}

// An identity whose text starts with NUL is empty, as the editor shows it (" [ ]"), yet its
// version characters are read all the same, and the tool goes by them: that version is shown.
// Only a reply that is no identity reply leaves the version unknown.
void PrintIdentity(std::ostream& out, const std::optional<BoardIdentity>& identity) {
    if (!identity) {
        out << "Identity: [ ]\nFirmware: unknown\n";
        return;
    }
    out << "Identity: [" << (identity->text.empty() ? std::string(" ") : identity->text) << "]\n"
        << "Firmware: " << VersionText(identity->firmwareVersion) << '\n';
}

int Identify(ToolContext& context) {
    BoardSession session(context.makeBackend, context.session, context.console);
    return RunBoardStep(session, context.console, true, [&context, &session] {
        // The identity exchange's reply is still in the link's buffer.
        PrintIdentity(context.console.out, IdentityFromReply(session.link().ReplyBuffer()));
        return StepOutcome{true};
    });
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
        PrintIdentity(console.out, board.identity);
        console.out << "Use: --in " << board.input << " --out " << board.output << '\n';
    }
    return ExitOk;
}

} // namespace

void AddPortCommands(CLI::App& app, ToolContext& context) {
    CLI::App* ports = app.add_subcommand("ports", "List the numbered MIDI input and output ports");
    SetAction(*ports, context, [&context] { return ListPorts(context); });
    CLI::App* identify =
        app.add_subcommand("identify", "Show the board's identity text and firmware version");
    SetAction(*identify, context, [&context] { return Identify(context); });
    CLI::App* find = app.add_subcommand(
        "find", "Ask every output port for the board's identity while listening on every input "
                "port, and list each input/output pair behind which a board answers, with --in "
                "and --out to choose it. Exits with 4 when none does");
    SetAction(*find, context, [&context] { return Find(context); });
}

} // namespace quorvane::cli
