/*
 * Foretells what a firmware upload will send, without sending anything. Message lengths are
 * gathered into groups of equal size, and both the totals and the list of sizes are computed from
 * those groups, so the two lines of the text agree. The byte total then gives the wire time, which
 * is rounded for display.
 */
#include "UploadSummary.h"

#include "firmware/FirmwareUpload.h"
#include "link/WireTime.h"

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <iomanip>
#include <sstream>
#include <vector>

namespace quorvane::cli {

namespace {

struct SizeGroup {
    std::size_t bytes = 0;
    int messages = 0;
};

// A linear search keeps the groups in order of first appearance, which a sorted map would lose.
// Twenty blocks of 2048 bytes and a last one of 517 give {2048, 20} and {517, 1}.
std::vector<SizeGroup> GroupedSizes(const FirmwareImage& image) {
    std::vector<SizeGroup> groups;
    const auto messages = static_cast<std::size_t>(UploadMessageCount(image));
    for (std::size_t i = 0; i < messages; ++i) {
        const std::size_t bytes = UploadMessageLength(image.blocks[i]);
        const auto group = std::find_if(groups.begin(), groups.end(),
                                        [bytes](const SizeGroup& g) { return g.bytes == bytes; });
        if (group == groups.end()) {
            groups.push_back({bytes, 1});
        } else {
            ++group->messages;
        }
    }
    return groups;
}

// Milliseconds below a second, else seconds to a tenth.
std::string Duration(std::chrono::microseconds time) {
    // Rounding comes before the choice of unit, so 999600 microseconds become 1000 ms and print as
    // "1.0 s", not as "1000 ms". 13273 ms print as "13.3 s".
    const auto milliseconds = std::chrono::round<std::chrono::milliseconds>(time).count();
    std::ostringstream text;
    if (milliseconds < 1000) {
        text << milliseconds << " ms";
    } else {
        text << std::fixed << std::setprecision(1) << static_cast<double>(milliseconds) / 1000.0
             << " s";
    }
    return text.str();
}

} // namespace

// Only 1 takes the singular; 0 gives "0 messages".
std::string CountOfMessages(int count) {
    return std::to_string(count) + (count == 1 ? " message" : " messages");
}

std::string UploadSummary(const std::string& file, const FirmwareImage& image) {
    const std::vector<SizeGroup> groups = GroupedSizes(image);
    int messages = 0;
    std::size_t bytes = 0;
    std::string sizes;
    for (const SizeGroup& group : groups) {
        // Only the first group names its unit: "20 messages of 2048 bytes, 1 of 517 bytes".
        sizes +=
            sizes.empty() ? CountOfMessages(group.messages) : ", " + std::to_string(group.messages);
        sizes += " of " + std::to_string(group.bytes) + " bytes";
        messages += group.messages;
        // For the groups above this adds 2048 * 20 = 40960 and 517 * 1, which makes 41477 bytes.
        bytes += group.bytes * static_cast<std::size_t>(group.messages);
    }
    return file + ": " + CountOfMessages(messages) + ", " + std::to_string(bytes) + " bytes, " +
           Duration(DinWireTime(bytes)) + " on the wire at DIN MIDI speed\n  " + sizes + "\n";
}

} // namespace quorvane::cli
