/*
 * Gives fuzz targets scratch files and property checks. The scratch folder is made on the first
 * request for a path and shared by later ones, so writing a name again replaces that file's
 * contents. A check that fails aborts the process.
 */
#include "FuzzSupport.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace quorvane::fuzz {

namespace {

class ScratchFolder {
public:
    ScratchFolder() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "quorvane-fuzz-XXXXXX").string();
        // mkdtemp overwrites the six X's in place, so the pattern must be a writable string, and
        // it holds the real folder name only after this call.
        if (mkdtemp(pattern.data()) == nullptr) {
            std::perror("quorvane fuzz: cannot create a scratch folder");
            std::abort();
        }
        root_ = pattern;
    }
    ~ScratchFolder() {
        // With an error code, a failed removal is ignored; an exception leaving a destructor would
        // end the process.
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }
    // A copy's destructor would delete the folder while the original still uses it.
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::filesystem::path& root() const { return root_; }

private:
    std::filesystem::path root_;
};

} // namespace

void Fail(const char* condition, const char* file, int line) {
    std::fprintf(stderr, "%s:%d: property does not hold: %s\n", file, line, condition);
    // abort runs no static destructors, so the scratch folder outlives a failed check.
    std::abort();
}

std::string ScratchPath(std::string_view name) {
    static const ScratchFolder folder;
    return (folder.root() / name).string();
}

void WriteWholeFile(const std::string& path, std::string_view bytes) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    FUZZ_CHECK(file.good());
}

std::string ReadWholeFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    // A file that cannot be opened reads as an empty string, just like an empty one.
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

void CheckMainSettingsInRange(const DeviceSettings& settings) {
    for (const std::uint8_t flag :
         {settings.ClockStartMode, settings.ArpEndNotes, settings.ArpGateTime, settings.ArpDownMode,
          settings.SequenceTie, settings.SequenceStopMode}) {
        FUZZ_CHECK(flag <= 1);
    }
    // Only the channel needs a lower bound checked here; the other fields are tested against their
    // maximum alone.
    FUZZ_CHECK(settings.MidiChannel >= kMidiChannelMin && settings.MidiChannel <= kMidiChannelMax);
    FUZZ_CHECK(settings.MidiClockRate <= kMidiClockRateMax);
    FUZZ_CHECK(settings.MidiDelay <= kMidiDelayMax);
    FUZZ_CHECK(settings.NotePriority <= kNotePriorityMax);
}

} // namespace quorvane::fuzz
