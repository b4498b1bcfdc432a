// The subcommands that back up one of the board's two sequences into a sequence file and
// restore it from one.
#include "BoardStep.h"
#include "Commands.h"
#include "ExitCodes.h"
#include "FileMessages.h"
#include "sequences/SequenceFile.h"
#include "sequences/SequenceMessages.h"
#include "sequences/SequenceTransfer.h"

#include <string>

namespace quorvane::cli {

namespace {

struct SequenceOptions {
    int slot = 1;
    std::string file;

    // Any number but 1 gives slot two; the check on the SLOT option lets only 1 and 2 through.
    SlotNumber Slot() const { return slot == 1 ? SlotNumber::One : SlotNumber::Two; }
};

// The sequence is read from the board in full before the file is written, so a failed read leaves
// an existing file as it was.
int GetSequenceToFile(ToolContext& context, const SequenceOptions& options) {
    BoardSession session(context.makeBackend, context.session, context.console);
    return RunBoardStep(session, context.console, true, [&context, &options, &session] {
        SequenceSlots slots;
        if (GetSequence(slots, options.Slot(), session.link()) != GetSequenceDone) {
            return StepOutcome{false, SequenceReadOutcome(options.Slot(), false)};
        }
        if (WriteSequenceFile(slots, options.Slot(), options.file) != 0) {
            context.console.err << WriteFailure(options.file) << '\n';
            // The file complaint has just been printed, so the outcome carries no message, only
            // the exit status that tells a file problem from a board problem.
            return StepOutcome{false, std::nullopt, ExitFile};
        }
        const std::string saved = "Sequence " + std::to_string(options.slot) +
                                  " read successfully and saved to " + options.file + ".";
        return StepOutcome{true, Message{saved, "Done!"}};
    });
}

// The file is loaded before the session is made: an unreadable file ends the command with ExitFile
// and without any contact with the board.
int PutSequenceFromFile(ToolContext& context, const SequenceOptions& options) {
    SequenceSlots slots;
    ReaderComplaint reader;
    if (ReadSequenceFile(slots, options.Slot(), options.file, reader, &reader.fileStatus) != 0) {
        context.console.err << ReadFailure(options.file, reader.complaint, reader.fileStatus)
                            << '\n';
        return ExitFile;
    }
    BoardSession session(context.makeBackend, context.session, context.console);
    return RunBoardStep(session, context.console, true, [&options, &session, &slots] {
        // The same slot number is used for loading and for sending, so the sequence sent is the
        // one the file filled in. SequenceWriteOutcome words both success and failure.
        const bool written = SetSequence(slots, options.Slot(), session.link()) == SetSequenceDone;
        return StepOutcome{written, SequenceWriteOutcome(options.Slot(), written)};
    });
}

void AddSlotAndFile(CLI::App& command, SequenceOptions& options, const char* fileHelp) {
    // CLI11 rejects a missing or different value while parsing, so the default of 1 in
    // SequenceOptions is never what an action runs with.
    command.add_option("SLOT", options.slot, "The board's sequence: 1 or 2")
        ->required()
        ->check(CLI::IsMember({1, 2}));
    command.add_option("FILE", options.file, fileHelp)->required();
}

} // namespace

void AddSequenceCommands(CLI::App& app, ToolContext& context) {
    // Shared ownership keeps the options alive after this function returns: CLI11 stores parsed
    // values into them later, and the actions read them after that. `context` is captured by
    // reference and must outlive the app.
    auto options = std::make_shared<SequenceOptions>();
    CLI::App* sequence = app.add_subcommand(
        "sequence", "Save one of the board's two sequences to a .syx file, or send one to it");
    // Exactly one of get and put must be given, which is why both can share a single options
    // object.
    sequence->require_subcommand(1);

    CLI::App* get = sequence->add_subcommand(
        "get", "Read sequence SLOT from the board and save it as a sequence file (replaced if "
               "it exists)");
    AddSlotAndFile(*get, *options, "The sequence file to write");
    SetAction(*get, context, [&context, options] { return GetSequenceToFile(context, *options); });

    CLI::App* put = sequence->add_subcommand(
        "put", "Load a sequence file (saved from either sequence) and write it to sequence "
               "SLOT of the board");
    AddSlotAndFile(*put, *options, "The sequence file to send");
    SetAction(*put, context,
              [&context, options] { return PutSequenceFromFile(context, *options); });
}

} // namespace quorvane::cli
