#pragma once

#include "BackupFiles.h"
#include "Messages.h"
#include "link/MidiLink.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quorvane::cli {

// The parts of a backup, in the order in which a restore writes them.
enum class BackupPart { Settings, Dac, Sequence1, Sequence2 };
inline constexpr std::array<BackupPart, 4> kBackupParts{
    BackupPart::Settings, BackupPart::Dac, BackupPart::Sequence1, BackupPart::Sequence2};

// Its name for `restore --only`: "settings", "dac", "sequence1" or "sequence2".
const char* PartOptionName(BackupPart part);
// Its name in messages: "the main settings", "the DAC routing", "sequence 1" or "sequence 2".
std::string PartTitle(BackupPart part);
// The parts that `names` (option names) choose, in the order written; all of them when empty.
std::vector<BackupPart> ChosenParts(const std::vector<std::string>& names);
bool Includes(const std::vector<BackupPart>& parts, BackupPart part);
// "the main settings, sequence 1", or "nothing".
std::string ListedTitles(const std::vector<BackupPart>& parts);

// The DAC routing as a backup keeps it, from the five DAC fields the board reported and the range.
DacAssignments Routing(const DeviceSettings& settings, std::uint8_t range);

// The part's content in `backup` as one line, e.g. "sequence 1     8 bytes from sequence1.syx".
std::string PartContents(BackupPart part, const BoardBackup& backup);

// The firmware version of the board that the session found, "1.41": the one the tool goes by,
// also where the identity's text is empty (it starts with NUL).
std::string FirmwareOf(const MidiLink& link);

// What a restore of `parts` to the board on `link` warns of: a firmware other than the backup's,
// and, when the main settings are restored, that the note priority is left out: by a firmware
// before 1.40, or because the backup holds none.
std::vector<std::string> FirmwareWarnings(const MidiLink& link, const BoardBackup& backup,
                                          const std::vector<BackupPart>& parts);

// Reads what the board holds of `part` into `board`; the failure's message when an exchange
// failed.
std::optional<Message> ReadPart(MidiLink& link, BackupPart part, BoardBackup& board);

// What a restore of `part` would change on a board that holds `board`: one line for each value
// that differs, "MidiChannel: 1 -> 10" (the board's, then the backup's), and one for a sequence
// that differs; none when the board holds the backup's content. Only a board with firmware 1.40
// or later (`firmware`) keeps the note priority, so only there, and only when the backup holds
// one, does it count.
std::vector<std::string> PartChanges(BackupPart part, const BoardBackup& board,
                                     const BoardBackup& backup, std::uint16_t firmware);

// How the write of a part ended. When it failed, the values of a part of several values that
// the board acknowledged and those it did not, by their names in settings.ini.
struct PartWrite {
    bool done = false;
    std::vector<std::string> acknowledged;
    std::vector<std::string> unacknowledged;
};

// Writes `part` of `backup` to the board. `settings` is the session's record, whose DAC fields
// follow what is written.
PartWrite WritePart(MidiLink& link, DeviceSettings& settings, BackupPart part,
                    const BoardBackup& backup);

enum class ReadBack {
    Same,    // the board holds what the backup holds
    Differs, // read, and something differs
    Failed,  // an exchange of the read failed
};

// Reads `part` back after a restore and compares it with `backup`; `changes` receives what
// still differs, as PartChanges tells it.
ReadBack ReadPartBack(MidiLink& link, BackupPart part, const BoardBackup& backup,
                      std::vector<std::string>& changes);

} // namespace quorvane::cli
