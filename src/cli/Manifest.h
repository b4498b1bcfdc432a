#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quorvane::cli {

// The format of backup.json as MAJOR.MINOR. A reader takes every minor version of its own major
// one (a newer minor only adds what an older reader may ignore) and refuses a newer major one.
// A manifest without a format member is of format 1.0, as every backup made before it existed.
// 1.1: the member itself, and a settings file that may lack the note priority.
inline constexpr int kManifestFormatMajor = 1;
inline constexpr int kManifestFormatMinor = 1;

// The manifest of a backup folder, backup.json: where the backup came from and a SHA-256 of
// each of its files, so that a restore refuses files that are missing or have changed.
struct Manifest {
    std::string identity; // the board's identity text
    std::string firmware; // its firmware version, "1.41", or "unknown"
    std::string date;     // when the backup was made, ISO 8601 in UTC
    std::string tool;     // the tool that made it, with its version
    std::vector<std::pair<std::string, std::string>> files; // file name, SHA-256 in lower-case hex

    // The checksum recorded for `file`; nullopt when the manifest does not list it.
    std::optional<std::string> Checksum(std::string_view file) const;

    bool operator==(const Manifest&) const = default;
};

// The manifest as a JSON object of the current format, one member a line. The four texts are
// kept byte for byte: each byte is written as the character of the same number (U+0000 to
// U+00FF), escaped unless it is printable ASCII.
std::string ManifestJson(const Manifest& manifest);

// What reading a manifest gave: the manifest, or why it was refused.
struct ManifestReading {
    std::optional<Manifest> manifest;
    // Why it was refused, to follow the file's name: "is not a backup manifest: ...", or "is
    // of backup format 2.0, ..." for a newer major format.
    std::string refusal;
};

// Reads a manifest: one JSON object (any member order, whitespace and valid escapes) with the
// four texts, the format when it has one, and a SHA-256 for each file of `files`, which the
// result lists in that order. Members it does not know are ignored.
ManifestReading ParseManifest(std::string_view json, const std::vector<std::string>& files);

} // namespace quorvane::cli
