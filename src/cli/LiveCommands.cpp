// The subcommands that send one channel message to the board, as the live controls and the
// key test of the CV/DAC page do.
#include "BoardStep.h"
#include "Commands.h"
#include "ExitCodes.h"
#include "link/LinkMessages.h"

#include <chrono>
#include <functional>
#include <thread>

namespace quorvane::cli {

namespace {

// One set of fields serves `cc`, `bend` and `note`, which give `first` and `second` different
// meanings; each command's own option checks set the range that its casts rely on.
struct LiveOptions {
    int channel = 1;
    int first = 0;  // controller, bend value or note
    int second = 0; // controller value or velocity
    // Negative means that --off-after was not given. The option takes no negative number, so the
    // user cannot enter this value, while 0 is a real choice: end the note without a wait.
    int offAfterMs = -1;
};

// Opens the ports (the board answers nothing to channel messages, so it is not identified),
// then sends on the chosen channel.
int Send(ToolContext& context, int channel, const std::function<bool(MidiLink&)>& send) {
    BoardSession session(context.makeBackend, context.session, context.console);
    // The send functions take no channel of their own; it travels in the session's settings and so
    // is set before the step runs.
    session.settings().MidiChannel = static_cast<std::uint8_t>(channel);
    return RunBoardStep(session, context.console, false, [&send, &session] {
        if (!send(session.link())) {
            return StepOutcome{false, ValueNotWrittenMessage()};
        }
        return StepOutcome{true};
    });
}

void AddChannel(CLI::App& command, LiveOptions& options) {
    command.add_option("--channel", options.channel, "MIDI channel (1..16)")
        ->capture_default_str()
        ->check(CLI::Range(1, 16));
}

// The command's action: `send` sends with the values parsed into `options`.
template <typename SendAction>
void SetSend(CLI::App& command, ToolContext& context, std::shared_ptr<LiveOptions> options,
             SendAction send) {
    // The action runs after AddLiveCommands has returned, so it holds `options` and `send` by
    // value; the shared pointer keeps alive the fields that the parser has written. The inner
    // lambda may use references, as Send is done with it before it returns.
    SetAction(command, context, [&context, options, send] {
        return Send(context, options->channel,
                    [&](MidiLink& link) { return send(link, *options); });
    });
}

} // namespace

void AddLiveCommands(CLI::App& app, ToolContext& context) {
    auto options = std::make_shared<LiveOptions>();

    CLI::App* cc = app.add_subcommand("cc", "Send a control change");
    cc->add_option("N", options->first, "Controller number (0..127)")
        ->required()
        ->check(CLI::Range(0, 127));
    cc->add_option("V", options->second, "Value (0..127)")->required()->check(CLI::Range(0, 127));
    AddChannel(*cc, *options);
    SetSend(*cc, context, options, [](MidiLink& link, const LiveOptions& values) {
        return link.SendControlChange(static_cast<std::uint8_t>(values.first),
                                      static_cast<std::uint8_t>(values.second)) == 0;
    });

    CLI::App* bend = app.add_subcommand("bend", "Send a pitch bend");
    bend->add_option("V", options->first, "14-bit value: 0 full down, 8192 centre, 16383 full up")
        ->required()
        ->check(CLI::Range(0, 16383));
    AddChannel(*bend, *options);
    SetSend(*bend, context, options, [](MidiLink& link, const LiveOptions& values) {
        // The value goes out as given, with the centre at 8192 and not shifted to 0; the largest,
        // 16383, fits a signed 16-bit integer.
        return link.SendPitchBend(static_cast<std::int16_t>(values.first)) == 0;
    });

    CLI::App* note = app.add_subcommand(
        "note", "Send a note on; with --off-after, end it again with velocity 0 after a while");
    note->add_option("N", options->first, "Note number (0..127)")
        ->required()
        ->check(CLI::Range(0, 127));
    // Velocity 0 is accepted too: in MIDI a note on with velocity 0 acts as a note off, so `note
    // 60 0` can end a note that an earlier command left on.
    note->add_option("V", options->second, "Velocity (0..127)")
        ->required()
        ->check(CLI::Range(0, 127));
    note->add_option("--off-after", options->offAfterMs,
                     "End the note after this many milliseconds")
        ->check(CLI::NonNegativeNumber);
    AddChannel(*note, *options);
    SetSend(*note, context, options, [](MidiLink& link, const LiveOptions& values) {
        const auto number = static_cast<std::uint8_t>(values.first);
        if (link.SendNoteOn(number, static_cast<std::uint8_t>(values.second)) != 0) {
            return false;
        }
        if (values.offAfterMs < 0) {
            return true;
        }
        // The wait is part of the step, so the same session sends both messages: `note 60 100
        // --off-after 500` sends note 60 with velocity 100, sleeps for 500 ms and sends note 60
        // with velocity 0. If that second send fails, the command fails, although the note was
        // started.
        std::this_thread::sleep_for(std::chrono::milliseconds(values.offAfterMs));
        return link.SendNoteOn(number, 0) == 0;
    });
}

} // namespace quorvane::cli
