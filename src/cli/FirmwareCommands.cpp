// The subcommands of the firmware page: the upload to the bootloader and the two service
// commands.
#include "Commands.h"
#include "ExitCodes.h"
#include "FileMessages.h"
#include "ProgressBar.h"
#include "firmware/FirmwareImage.h"
#include "firmware/FirmwareMessages.h"
#include "firmware/ServiceCommands.h"

#include <optional>
#include <string>

namespace quorvane::cli {

namespace {

int Upload(ToolContext& context, const std::string& file) {
    FirmwareImage image;
    if (const auto failure = FirmwareFileFailure(ReadFirmwareFile(image, file))) {
        context.console.err << ReadFailure(file, failure) << '\n';
        return ExitFile;
    }
    // The bootloader answers nothing but firmware data, so the board is not asked who it is.
    BoardSession session(context.makeBackend, context.session, context.console);
    if (const int status = session.Open(false); status != ExitOk) {
        return status;
    }
    // Log lines and a bar redrawn in place would garble each other.
    const bool redraw = context.console.errIsTerminal && !context.session.verbose;
    ProgressBar bar(context.console.quiet ? nullptr : &context.console.err, redraw,
                    UploadMessageCount(image),
                    [&session] { return session.monitor().sysExBytesSent(); });
    const int result = UploadFirmware(image, session.link(), bar);
    if (result != UploadDone) {
        PrintFailure(context.console, UploadOutcome(result));
        return ExitBoard;
    }
    PrintSuccess(context.console, UploadOutcome(result));
    return ExitOk;
}

using ServiceCommand = std::optional<Message> (*)(MidiLink&);

int RunServiceCommand(ToolContext& context, ServiceCommand command) {
    BoardSession session(context.makeBackend, context.session, context.console);
    if (const int status = session.Open(true); status != ExitOk) {
        return status;
    }
    if (const auto failure = command(session.link())) {
        PrintFailure(context.console, *failure);
        return ExitBoard;
    }
    return ExitOk;
}

} // namespace

void AddFirmwareCommands(CLI::App& app, ToolContext& context) {
    auto file = std::make_shared<std::string>();
    CLI::App* firmware = app.add_subcommand("firmware", "Upgrade the board's firmware");
    firmware->require_subcommand(1);
    CLI::App* upload = firmware->add_subcommand(
        "upload", "Send a firmware upgrade .syx file to the board's bootloader, showing a "
                  "progress bar. Start the bootloader first (see `bootloader`)");
    upload->add_option("FILE", *file, "The firmware upgrade file")->required();
    upload->callback(
        [&context, file] { context.action = [&context, file] { return Upload(context, *file); }; });

    app.add_subcommand("bootloader",
                       "Make the board start its bootloader (firmware 1.30 and later)")
        ->callback([&context] {
            context.action = [&context] { return RunServiceCommand(context, &LaunchBootloader); };
        });
    app.add_subcommand("factory-reset",
                       "Reset the board to its factory settings (firmware 1.32 and later)")
        ->callback([&context] {
            context.action = [&context] { return RunServiceCommand(context, &FactoryReset); };
        });
}

} // namespace quorvane::cli
