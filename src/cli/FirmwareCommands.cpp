// The subcommands of the firmware page: the check and the upload of an upgrade file, and the
// two service commands.
#include "BoardStep.h"
#include "Commands.h"
#include "Confirmation.h"
#include "ExitCodes.h"
#include "FileMessages.h"
#include "ProgressBar.h"
#include "UploadSummary.h"
#include "firmware/FirmwareImage.h"
#include "firmware/FirmwareMessages.h"
#include "firmware/ServiceCommands.h"

#include <memory>
#include <optional>
#include <string>

namespace quorvane::cli {

namespace {

struct UploadRequest {
    std::string file;
    bool confirmed = false; // --yes: no question before the upload
};

// Reads the upgrade file as the upload takes it. ExitOk, or ExitFile once the reason has been
// printed.
int ReadUpgradeFile(Console& console, FirmwareImage& image, const std::string& file) {
    FileReadStatus fileStatus = FileReadStatus::Read;
    const std::optional<Message> failure =
        FirmwareFileFailure(ReadFirmwareFile(image, file, &fileStatus));
    if (!failure) {
        return ExitOk;
    }
    // The editor's message for a file too large would name a wrong file type.
    if (fileStatus == FileReadStatus::TooLarge) {
        console.err << file << " is not an upgrade file: it is larger than " << kFirmwareFileSizeMax
                    << " bytes.\n";
    } else {
        console.err << ReadFailure(file, failure, fileStatus) << '\n';
    }
    return ExitFile;
}

int Check(ToolContext& context, const std::string& file) {
    FirmwareImage image;
    if (const int status = ReadUpgradeFile(context.console, image, file); status != ExitOk) {
        return status;
    }
    context.console.out << UploadSummary(file, image) << std::flush;
    return ExitOk;
}

int Upload(ToolContext& context, const UploadRequest& request) {
    FirmwareImage image;
    if (const int status = ReadUpgradeFile(context.console, image, request.file);
        status != ExitOk) {
        return status;
    }
    // What is about to be sent, before any port opens: a wrong file can still be stopped. A
    // script has nobody to answer, so only a terminal is asked; the person asked sees what the
    // question is about, with --quiet too.
    const bool asks = !request.confirmed && context.console.inIsTerminal;
    if (asks) {
        QuestionStream(context.console) << UploadSummary(request.file, image) << std::flush;
    } else if (!context.console.quiet) {
        context.console.err << UploadSummary(request.file, image) << std::flush;
    }
    if (asks && !Confirmed(context.console, "Upload " + CountOfMessages(UploadMessageCount(image)) +
                                                " to the board?")) {
        context.console.err << "Upload cancelled: nothing was sent.\n";
        return ExitCancelled;
    }
    // The bootloader answers nothing but firmware data, so the board is not asked who it is.
    BoardSession session(context.makeBackend, context.session, context.console);
    return RunBoardStep(session, context.console, false, [&context, &image, &session] {
        // Log lines and a bar redrawn in place would garble each other.
        const bool redraw = context.console.errIsTerminal && !context.session.verbose;
        ProgressBar bar(context.console.quiet ? nullptr : &context.console.err, redraw,
                        UploadMessageCount(image),
                        [&session] { return session.monitor().sysExBytesSent(); });
        const int result = UploadFirmware(image, session.link(), bar);
        return StepOutcome{result == UploadDone, UploadOutcome(result)};
    });
}

using ServiceCommand = std::optional<Message> (*)(MidiLink&);

int RunServiceCommand(ToolContext& context, ServiceCommand command) {
    BoardSession session(context.makeBackend, context.session, context.console);
    return RunBoardStep(session, context.console, true, [command, &session] {
        const std::optional<Message> failure = command(session.link());
        return StepOutcome{!failure, failure};
    });
}

} // namespace

void AddFirmwareCommands(CLI::App& app, ToolContext& context) {
    CLI::App* firmware = app.add_subcommand("firmware", "Upgrade the board's firmware");
    firmware->require_subcommand(1);

    auto checked = std::make_shared<std::string>();
    CLI::App* check = firmware->add_subcommand(
        "check", "Read a firmware upgrade .syx file as `upload` does and show what it would "
                 "send: the messages and their sizes, the bytes and the time on the wire at DIN "
                 "MIDI speed. Opens no MIDI port");
    check->add_option("FILE", *checked, "The firmware upgrade file")->required();
    SetAction(*check, context, [&context, checked] { return Check(context, *checked); });

    auto request = std::make_shared<UploadRequest>();
    CLI::App* upload = firmware->add_subcommand(
        "upload", "Send a firmware upgrade .syx file to the board's bootloader, showing a "
                  "progress bar. Start the bootloader first (see `bootloader`). Shows first what "
                  "it will send (as `check`) and, when stdin is a terminal, asks on the terminal "
                  "before sending");
    upload->add_option("FILE", request->file, "The firmware upgrade file")->required();
    upload->add_flag("-y,--yes", request->confirmed, "Send without asking");
    SetAction(*upload, context, [&context, request] { return Upload(context, *request); });

    CLI::App* bootloader = app.add_subcommand(
        "bootloader", "Make the board start its bootloader (firmware 1.30 and later)");
    SetAction(*bootloader, context,
              [&context] { return RunServiceCommand(context, &LaunchBootloader); });
    CLI::App* factoryReset = app.add_subcommand(
        "factory-reset", "Reset the board to its factory settings (firmware 1.32 and later)");
    SetAction(*factoryReset, context,
              [&context] { return RunServiceCommand(context, &FactoryReset); });
}

} // namespace quorvane::cli
