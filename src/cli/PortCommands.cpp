// The subcommands about the ports and the board's identity.
#include "Commands.h"
#include "ExitCodes.h"
#include "VersionText.h"

namespace quorvane::cli {

namespace {

int ListPorts(ToolContext& context) {
    BoardSession session(context.makeBackend, context.session, context.console);
    session.ListPorts();
    const PortTable& table = session.link().MidiPortTable;
    PrintPorts(context.console.out, table);
    return HasPorts(table) ? ExitOk : ExitPort;
}

int Identify(ToolContext& context) {
    BoardSession session(context.makeBackend, context.session, context.console);
    if (const int status = session.Open(true); status != ExitOk) {
        return status;
    }
    const std::string identity = session.link().DeviceIdentity();
    std::ostream& out = context.console.out;
    if (identity.empty()) {
        // Something answered, but not with an identity reply: the editor shows " [ ]".
        out << "Identity: [ ]\nFirmware: unknown\n";
    } else {
        out << "Identity: [" << identity << "]\n"
            << "Firmware: " << VersionText(session.link().FirmwareVersion()) << '\n';
    }
    return ExitOk;
}

} // namespace

void AddPortCommands(CLI::App& app, ToolContext& context) {
    app.add_subcommand("ports", "List the numbered MIDI input and output ports")
        ->callback([&context] { context.action = [&context] { return ListPorts(context); }; });
    app.add_subcommand("identify", "Show the board's identity text and firmware version")
        ->callback([&context] { context.action = [&context] { return Identify(context); }; });
}

} // namespace quorvane::cli
