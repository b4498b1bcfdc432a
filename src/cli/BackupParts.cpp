/*
 * Reads, writes, compares and describes a backup part by part, so that the commands can loop over
 * the parts without knowing what each contains. Settings and DAC routing go through tables that
 * pair a name with a member pointer; sequences are handled by slot. ReadPart fills a BoardBackup
 * from the board, WritePart sends a part of one, and ReadPartBack joins ReadPart with PartChanges
 * to check what was written. The note priority depends on the firmware, so the descriptions,
 * warnings and comparisons treat it apart.
 */
#include "BackupParts.h"

#include "VersionText.h"
#include "sequences/SequenceMessages.h"
#include "sequences/SequenceTransfer.h"
#include "settings/DacAssignments.h"
#include "settings/SettingsKeys.h"
#include "settings/SettingsTransfer.h"
#include "settings/TransferMessages.h"

#include <algorithm>

namespace quorvane::cli {

namespace {

// Meant for the two sequence parts: anything other than Sequence1 gives slot Two, so callers deal
// with Settings and Dac first.
SlotNumber SlotOf(BackupPart part) {
    return part == BackupPart::Sequence1 ? SlotNumber::One : SlotNumber::Two;
}

std::string Change(const char* name, int board, int backup) {
    return std::string(name) + ": " + std::to_string(board) + " -> " + std::to_string(backup);
}

// The board keeps a sequence with its own dump command in byte 3, and a backup's file holds the
// write command there; every other byte counts. "sequence 1: 6 bytes -> 8 bytes", or, for equal
// lengths, "sequence 1: 3 of its 8 bytes differ"; empty when the two are the same.
std::optional<std::string> SequenceChange(SlotNumber slot, const SequenceSlot& board,
                                          const SequenceSlot& backup) {
    const std::string name = "sequence " + std::to_string(static_cast<int>(slot)) + ": ";
    if (board.length != backup.length) {
        return name + std::to_string(board.length) + " bytes -> " + std::to_string(backup.length) +
               " bytes";
    }
    int differing = 0;
    for (std::size_t i = 0; i < static_cast<std::size_t>(backup.length); ++i) {
        // Index kSequenceHeaderSize - 1 is the command byte and stays out of the count: two 8-byte
        // sequences that differ there and in two other bytes give "2 of its 8 bytes differ".
        differing += i != kSequenceHeaderSize - 1 && board.data[i] != backup.data[i] ? 1 : 0;
    }
    if (differing == 0) {
        return std::nullopt;
    }
    return name + std::to_string(differing) + " of its " + std::to_string(backup.length) +
           " bytes differ";
}

// Goes from the member pointer that WriteMainSettings reports back to the name of its key. The
// field must have an entry in kSettingsKeys, as the search result is dereferenced without a test
// for the end.
const char* SettingsKeyName(std::uint8_t DeviceSettings::*field) {
    const auto key = std::find_if(kSettingsKeys.begin(), kSettingsKeys.end(),
                                  [field](const SettingsKey& k) { return k.field == field; });
    return key->name;
}

void Sort(PartWrite& write, const std::string& name, int result) {
    (result == 0 ? write.acknowledged : write.unacknowledged).push_back(name);
}

} // namespace

const char* PartOptionName(BackupPart part) {
    switch (part) {
    case BackupPart::Settings:
        return "settings";
    case BackupPart::Dac:
        return "dac";
    case BackupPart::Sequence1:
        return "sequence1";
    case BackupPart::Sequence2:
        break;
    }
    return "sequence2";
}

std::string PartTitle(BackupPart part) {
    switch (part) {
    case BackupPart::Settings:
        return "the main settings";
    case BackupPart::Dac:
        return "the DAC routing";
    case BackupPart::Sequence1:
    case BackupPart::Sequence2:
        break;
    }
    return "sequence " + std::to_string(static_cast<int>(SlotOf(part)));
}

// Walks kBackupParts and not `names`, so the parts come in a fixed order and once each: "dac,dac"
// gives the DAC routing once. No names at all choose every part, and a name that matches no part
// is passed over silently.
std::vector<BackupPart> ChosenParts(const std::vector<std::string>& names) {
    std::vector<BackupPart> parts;
    for (const BackupPart part : kBackupParts) {
        if (names.empty() ||
            std::find(names.begin(), names.end(), PartOptionName(part)) != names.end()) {
            parts.push_back(part);
        }
    }
    return parts;
}

bool Includes(const std::vector<BackupPart>& parts, BackupPart part) {
    return std::find(parts.begin(), parts.end(), part) != parts.end();
}

std::string ListedTitles(const std::vector<BackupPart>& parts) {
    std::string list;
    for (const BackupPart part : parts) {
        list += (list.empty() ? "" : ", ") + PartTitle(part);
    }
    return list.empty() ? "nothing" : list;
}

DacAssignments Routing(const DeviceSettings& settings, std::uint8_t range) {
    // A value the board should not hold is kept as OFF, as the CV/DAC page shows it and its
    // next write sends it.
    DacAssignments routing;
    for (const DacValue& source : kDacSources) {
        const std::uint8_t dac = settings.*source.field;
        routing.*source.assignment = dac <= source.max ? dac : std::uint8_t{DacOff};
    }
    routing.PitchbendRange = range;
    return routing;
}

// The labels are padded so that the contents line up: the two fixed labels take 14 characters and
// each value brings its own leading space, while "sequence 1" takes 10 and gets 5 more, which
// makes 15 in each case.
std::string PartContents(BackupPart part, const BoardBackup& backup) {
    std::string line;
    switch (part) {
    case BackupPart::Settings:
        line = "main settings ";
        for (const SettingsKey& key : kSettingsKeys) {
            if (key.field != &DeviceSettings::NotePriority || backup.hasNotePriority) {
                line +=
                    std::string(" ") + key.name + '=' + std::to_string(backup.settings.*key.field);
            }
        }
        if (!backup.hasNotePriority) {
            line += " (no MidiNotePrioity: the backup holds none)";
        }
        return line;
    case BackupPart::Dac:
        line = "DAC routing   ";
        for (const DacValue& value : kDacValues) {
            line +=
                std::string(" ") + value.name + '=' + std::to_string(backup.dac.*value.assignment);
        }
        return line;
    case BackupPart::Sequence1:
    case BackupPart::Sequence2:
        break;
    }
    const SlotNumber slot = SlotOf(part);
    return "sequence " + std::to_string(static_cast<int>(slot)) + "     " +
           std::to_string(backup.sequences[slot].length) + " bytes from " + SequenceFileName(slot);
}

std::string FirmwareOf(const MidiLink& link) {
    return VersionText(link.FirmwareVersion());
}

std::vector<std::string> FirmwareWarnings(const MidiLink& link, const BoardBackup& backup,
                                          const std::vector<BackupPart>& parts) {
    std::vector<std::string> warnings;
    // The versions are compared as text, so a newer board is warned about just as an older one is.
    if (const std::string firmware = FirmwareOf(link); firmware != backup.firmware) {
        warnings.push_back("Warning: the board runs firmware " + firmware +
                           "; the backup was made from firmware " + backup.firmware + ".");
    }
    // What follows concerns a value that travels with the main settings, so a restore without that
    // part ends here, with the firmware warning at most.
    if (!Includes(parts, BackupPart::Settings)) {
        return warnings;
    }
    // A backup from 1.41 that holds a note priority, restored to a board with 1.39, gets the
    // firmware warning and the second text below. When both sides keep the note priority, or
    // neither does, nothing is added.
    const bool boardKeepsIt = link.FirmwareVersion() >= kNotePriorityFirmware;
    if (!backup.hasNotePriority && boardKeepsIt) {
        warnings.emplace_back("Note: the backup holds no note priority (its board's firmware "
                              "predates 1.40); the board's note priority is left as it is.");
    } else if (backup.hasNotePriority && !boardKeepsIt) {
        warnings.emplace_back("Warning: the note priority is not written: the board's firmware "
                              "keeps it from 1.40 on.");
    }
    return warnings;
}

std::optional<Message> ReadPart(MidiLink& link, BackupPart part, BoardBackup& board) {
    switch (part) {
    case BackupPart::Settings:
        if (const int accumulator = ReadMainSettings(link, board.settings); accumulator != 0) {
            return ReadOutcome(accumulator);
        }
        return std::nullopt;
    case BackupPart::Dac: {
        // ReadDacAssignments delivers the routing in a DeviceSettings. A local one keeps the main
        // settings in `board` untouched, and `board.dac` changes only once the whole read has
        // succeeded.
        DeviceSettings routing;
        std::uint8_t range = kPitchbendRangeDefault;
        if (const int accumulator = ReadDacAssignments(link, routing, range); accumulator != 0) {
            return ReadOutcome(accumulator);
        }
        board.dac = Routing(routing, range);
        return std::nullopt;
    }
    case BackupPart::Sequence1:
    case BackupPart::Sequence2:
        break;
    }
    if (GetSequence(board.sequences, SlotOf(part), link) != GetSequenceDone) {
        return SequenceReadOutcome(SlotOf(part), false);
    }
    return std::nullopt;
}

// Compares only what a restore would write, so an empty result means that the board already holds
// this part. With a note priority of 1 on the board and 0 in the backup, the difference counts at
// firmware 1.40 but not at 1.39.
std::vector<std::string> PartChanges(BackupPart part, const BoardBackup& board,
                                     const BoardBackup& backup, std::uint16_t firmware) {
    std::vector<std::string> changes;
    switch (part) {
    case BackupPart::Settings:
        for (const SettingsKey& key : kSettingsKeys) {
            // Only a board from 1.40 on keeps the note priority, and only a backup that holds one
            // writes it.
            const bool kept = key.field != &DeviceSettings::NotePriority ||
                              (firmware >= kNotePriorityFirmware && backup.hasNotePriority);
            if (kept && board.settings.*key.field != backup.settings.*key.field) {
                changes.push_back(
                    Change(key.name, board.settings.*key.field, backup.settings.*key.field));
            }
        }
        break;
    case BackupPart::Dac:
        for (const DacValue& value : kDacValues) {
            if (board.dac.*value.assignment != backup.dac.*value.assignment) {
                changes.push_back(
                    Change(value.name, board.dac.*value.assignment, backup.dac.*value.assignment));
            }
        }
        break;
    case BackupPart::Sequence1:
    case BackupPart::Sequence2: {
        const SlotNumber slot = SlotOf(part);
        if (auto change = SequenceChange(slot, board.sequences[slot], backup.sequences[slot])) {
            changes.push_back(std::move(*change));
        }
        break;
    }
    }
    return changes;
}

// The callbacks hold `write` by reference and sort each reported value into it, so that a failed
// part can be told value by value. Sequences report no single values: both lists stay empty and
// `done` alone gives the outcome.
PartWrite WritePart(MidiLink& link, DeviceSettings& settings, BackupPart part,
                    const BoardBackup& backup) {
    PartWrite write;
    switch (part) {
    case BackupPart::Settings:
        write.done = WriteMainSettings(link, backup.settings, backup.hasNotePriority,
                                       [&write](std::uint8_t DeviceSettings::*field, int result) {
                                           Sort(write, SettingsKeyName(field), result);
                                       }) == 0;
        break;
    case BackupPart::Dac:
        write.done = WriteDacAssignments(link, settings, backup.dac,
                                         [&write](const DacValue& value, int result) {
                                             Sort(write, value.name, result);
                                         }) == 0;
        break;
    case BackupPart::Sequence1:
    case BackupPart::Sequence2:
        write.done = SetSequence(backup.sequences, SlotOf(part), link) == SetSequenceDone;
        break;
    }
    return write;
}

ReadBack ReadPartBack(MidiLink& link, BackupPart part, const BoardBackup& backup,
                      std::vector<std::string>& changes) {
    // Starts as a copy of the backup because ReadPart fills in one part only: whatever the read
    // leaves untouched equals the backup and cannot show up as a difference.
    BoardBackup board = backup;
    // A message here means that the read failed. Its text is dropped and `changes` stays as the
    // caller passed it, so the Failed result is all that tells of it.
    if (ReadPart(link, part, board)) {
        return ReadBack::Failed;
    }
    changes = PartChanges(part, board, backup, link.FirmwareVersion());
    return changes.empty() ? ReadBack::Same : ReadBack::Differs;
}

} // namespace quorvane::cli
