// The subcommands that read and write the routing of the control sources to the DACs.
#include "BoardStep.h"
#include "Commands.h"
#include "ExitCodes.h"
#include "settings/DacAssignments.h"
#include "settings/TransferMessages.h"

#include <array>
#include <iomanip>
#include <string>

namespace quorvane::cli {

namespace {

// How the tool names a control source; in the order of the sources' table.
struct DacSourceName {
    const char* name;   // as the CV/DAC page's group captions say
    const char* option; // the option of `dac put`
};

// The values of `dac put` as given: the parser would take a one-byte field for a character.
struct DacOptions {
    // One DAC number per source, in the order of kDacSources: AddDacCommands binds option i to
    // element i, and Assignments() reads it back by the same index.
    std::array<int, kDacSources.size()> dacs{};
    int range = 0;

    DacAssignments Assignments() const;
};

// Joined to kDacSources by index alone, so both tables must keep the same order. A source added
// there without a row here would still compile and leave null pointers for its name and option.
constexpr std::array<DacSourceName, kDacSources.size()> kSourceNames{{
    {"Pitchbend", "--pitchbend"},
    {"Mod Wheel/LFO2", "--modwheel"},
    {"Key Velocity", "--velocity"},
    {"Manual Control 1", "--manual1"},
    {"Manual Control 2", "--manual2"},
}};

// Indexed by DAC number, 0 to 4. PrintAssignments looks up numbers up to kDacNumberMax, which
// therefore must not exceed the last index here.
constexpr std::array<const char*, 5> kDacNames{"OFF", "DAC1 (Osc1/2)", "DAC2 (Cutoff)",
                                               "DAC3 (Res)", "DAC4 (n/c)"};

DacAssignments DacOptions::Assignments() const {
    DacAssignments assignments;
    for (std::size_t i = 0; i < kDacSources.size(); ++i) {
        // The option checks have already held the parsed number between 0 and the source's `max`,
        // so the narrowing relies on them.
        assignments.*kDacSources[i].assignment = static_cast<std::uint8_t>(dacs[i]);
    }
    assignments.PitchbendRange = static_cast<std::uint8_t>(range);
    return assignments;
}

void PrintAssignments(std::ostream& out, const DeviceSettings& settings, std::uint8_t range) {
    for (std::size_t i = 0; i < kDacSources.size(); ++i) {
        // The number column shows the stored value even when the name beside it falls back to OFF.
        // It is printed as an int because a stream would write a std::uint8_t as a character.
        const std::uint8_t dac = settings.*kDacSources[i].field;
        // Like the page, a value the board should not hold shows as OFF.
        out << std::left << std::setw(20) << kSourceNames[i].name << std::setw(5)
            << static_cast<int>(dac) << kDacNames[dac <= kDacNumberMax ? dac : std::uint8_t{DacOff}]
            << '\n';
    }
    out << std::left << std::setw(20) << "Range (Semitones)" << static_cast<int>(range) << '\n';
}

int GetDac(ToolContext& context) {
    BoardSession session(context.makeBackend, context.session, context.console);
    return RunBoardStep(session, context.console, true, [&context, &session] {
        std::uint8_t range = kPitchbendRangeDefault;
        const int accumulator = ReadDacAssignments(session.link(), session.settings(), range);
        // The table is printed only after an accumulator of 0, so that values from a failed read
        // are not shown as the board's.
        if (accumulator != 0) {
            return StepOutcome{false, ReadOutcome(accumulator)};
        }
        PrintAssignments(context.console.out, session.settings(), range);
        return StepOutcome{true, ReadOutcome(accumulator)};
    });
}

int PutDac(ToolContext& context, const DacAssignments& assignments) {
    // Checked before the session exists, so that a refused choice sends nothing: `--velocity 2
    // --manual1 2` puts two sources on DAC2 and ends with ExitUsage.
    if (const auto conflict = FindDacConflict(assignments)) {
        PrintFailure(context.console, *conflict);
        return ExitUsage;
    }
    BoardSession session(context.makeBackend, context.session, context.console);
    return RunBoardStep(session, context.console, true, [&assignments, &session] {
        const int accumulator =
            WriteDacAssignments(session.link(), session.settings(), assignments);
        return StepOutcome{accumulator == 0, WriteOutcome(accumulator)};
    });
}

} // namespace

void AddDacCommands(CLI::App& app, ToolContext& context) {
    // Shared because the parser writes into it after this function has returned; the copy held by
    // the action of `put` keeps it alive until then.
    auto options = std::make_shared<DacOptions>();
    CLI::App* dac = app.add_subcommand(
        "dac", "Read or write which DAC each control source drives, and the pitch-bend range");
    dac->require_subcommand(1);

    CLI::App* get = dac->add_subcommand("get", "Read the DAC assignments and the pitch-bend range");
    SetAction(*get, context, [&context] { return GetDac(context); });

    CLI::App* put = dac->add_subcommand(
        "put", "Write the DAC assignments and the pitch-bend range; two sources on one DAC are "
               "refused. DAC numbers: 0 = off, 1 = DAC1 (Osc1/2), 2 = DAC2 (Cutoff), 3 = DAC3 "
               "(Res), 4 = DAC4 (n/c)");
    for (std::size_t i = 0; i < kDacSources.size(); ++i) {
        put->add_option(kSourceNames[i].option, options->dacs[i],
                        std::string("DAC driven by ") + kSourceNames[i].name + " (0..4)")
            ->required()
            ->check(CLI::Range(0, static_cast<int>(kDacSources[i].max)));
    }
    put->add_option("--range", options->range, "Pitch-bend range in semitones (0..5)")
        ->required()
        ->check(CLI::Range(0, static_cast<int>(kPitchbendRange.max)));
    // Assignments() is called when the action runs, not here, where the numbers are still the
    // zeros they start with.
    SetAction(*put, context,
              [&context, options] { return PutDac(context, options->Assignments()); });
}

} // namespace quorvane::cli
