/*
 * Writes a backup manifest as JSON text and reads it back. Its texts may hold arbitrary bytes, so
 * each byte is mapped to a character on the way out, and the identity, firmware, date and tool are
 * mapped back on the way in. Reading checks the JSON syntax, repeated names and the format version
 * before it looks at the texts and at the checksums of the files asked for; the first failure ends
 * it with a reason in place of a manifest.
 */
#include "Manifest.h"

#include <algorithm>
#include <charconv>
#include <nlohmann/json.hpp>
#include <set>

namespace quorvane::cli {

namespace {

constexpr const char* kFormatMember = "format";
constexpr const char* kChecksumsMember = "sha256";

struct FormatVersion {
    int major = 0;
    int minor = 0;
};

std::string FormatText(int major, int minor) {
    return std::to_string(major) + "." + std::to_string(minor);
}

// "MAJOR.MINOR", each a decimal number of at most six digits.
std::optional<FormatVersion> ParseFormat(std::string_view text) {
    const auto number = [](std::string_view digits) -> std::optional<int> {
        // Six digits keep the number below 1000000, so the conversion below cannot overflow an int
        // and its result needs no check. Signs and blanks are refused here as well.
        if (digits.empty() || digits.size() > 6 ||
            !std::all_of(digits.begin(), digits.end(),
                         [](char c) { return c >= '0' && c <= '9'; })) {
            return std::nullopt;
        }
        int value = 0;
        std::from_chars(digits.data(), digits.data() + digits.size(), value);
        return value;
    };
    // Split at the first dot: "1.2.3" leaves "2.3" as the minor part, which is refused because a
    // dot is no digit.
    const auto dot = text.find('.');
    if (dot == std::string_view::npos) {
        return std::nullopt;
    }
    const auto major = number(text.substr(0, dot));
    const auto minor = number(text.substr(dot + 1));
    if (!major || !minor) {
        return std::nullopt;
    }
    return FormatVersion{*major, *minor};
}

// Each byte as the character of the same number, in UTF-8: the texts come from the board and
// need not be UTF-8, and JSON strings must be.
std::string AsCharacters(std::string_view bytes) {
    std::string text;
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        // ASCII stays as it is and a higher byte becomes two: 0xE9 gives 0xC3 and 0xA9, the UTF-8
        // form of U+00E9. Bytes that already form UTF-8 are encoded one by one too, which keeps
        // the mapping reversible.
        if (byte < 0x80) {
            text += c;
        } else {
            text += static_cast<char>(0xC0 | (byte >> 6));
            text += static_cast<char>(0x80 | (byte & 0x3F));
        }
    }
    return text;
}

// The bytes of characters U+0000 to U+00FF given in valid UTF-8 (as the JSON parser leaves
// them); nullopt when a character lies beyond U+00FF.
std::optional<std::string> AsBytes(std::string_view text) {
    std::string bytes;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto lead = static_cast<unsigned char>(text[i]);
        if (lead < 0x80) {
            bytes += text[i];
        } else if ((lead == 0xC2 || lead == 0xC3) && i + 1 < text.size()) {
            // Undoes AsCharacters: 0xC3 0xA9 gives 0xC0 | 0x29, which is 0xE9. The leads 0xC2 and
            // 0xC3 cover exactly U+0080 to U+00FF. `++i` steps onto the second byte, and the loop
            // then moves on to the next character.
            bytes += static_cast<char>(((lead & 0x03) << 6) | (text[++i] & 0x3F));
        } else {
            return std::nullopt;
        }
    }
    return bytes;
}

// Upper-case digits are refused, so that a checksum has only one accepted spelling.
bool IsSha256Hex(std::string_view text) {
    return text.size() == 64 && std::all_of(text.begin(), text.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

ManifestReading NotManifest(const std::string& reason) {
    return {std::nullopt, "is not a backup manifest: " + reason};
}

// Why the format member refuses the manifest; nullopt when this tool reads its format.
std::optional<ManifestReading> FormatRefusal(const nlohmann::json& format) {
    const auto version =
        format.is_string() ? ParseFormat(format.get_ref<const std::string&>()) : std::nullopt;
    if (!version) {
        return NotManifest("its \"format\" is not a version such as \"" +
                           FormatText(kManifestFormatMajor, kManifestFormatMinor) + "\"");
    }
    const std::string text = FormatText(version->major, version->minor);
    if (version->major > kManifestFormatMajor) {
        return ManifestReading{std::nullopt, "is of backup format " + text + ", newer than the " +
                                                 std::to_string(kManifestFormatMajor) +
                                                 ".x this quorvane-cli reads: restore it with a "
                                                 "newer quorvane-cli"};
    }
    if (version->major < kManifestFormatMajor) {
        return NotManifest("its format " + text + " was never written by quorvane-cli");
    }
    // The minor number is not compared: a manifest of the same major format is read whatever its
    // minor number, and members that ParseManifest does not look for are ignored.
    return std::nullopt;
}

} // namespace

std::optional<std::string> Manifest::Checksum(std::string_view file) const {
    for (const auto& [name, checksum] : files) {
        if (name == file) {
            return checksum;
        }
    }
    return std::nullopt;
}

std::string ManifestJson(const Manifest& manifest) {
    // Written in this order, so that a person reads where the backup came from first.
    nlohmann::ordered_json json;
    json[kFormatMember] = FormatText(kManifestFormatMajor, kManifestFormatMinor);
    json["identity"] = AsCharacters(manifest.identity);
    json["firmware"] = AsCharacters(manifest.firmware);
    json["date"] = AsCharacters(manifest.date);
    json["tool"] = AsCharacters(manifest.tool);
    nlohmann::ordered_json checksums = nlohmann::ordered_json::object();
    for (const auto& [file, checksum] : manifest.files) {
        // File names and checksums are converted like the other texts, because dump() throws on a
        // string that is not valid UTF-8.
        checksums[AsCharacters(file)] = AsCharacters(checksum);
    }
    json[kChecksumsMember] = std::move(checksums);
    return json.dump(2, ' ', true) + "\n";
}

ManifestReading ParseManifest(std::string_view json, const std::vector<std::string>& files) {
    // JSON leaves open which of two members of one name counts, and tools differ: such a
    // manifest means one thing to one tool and another to the next, so it is refused.
    std::vector<std::set<std::string>> names; // of each object being read, innermost last
    std::optional<std::string> twice;
    // Called by the parser as it reads. Each open object has its own set of names, so the same
    // name in two different objects is no repetition. A key comes only inside an object, so
    // `names` is not empty when its last set is used.
    const auto noteNames = [&names, &twice](int, nlohmann::json::parse_event_t event,
                                            nlohmann::json& parsed) {
        using Event = nlohmann::json::parse_event_t;
        if (event == Event::object_start) {
            names.emplace_back();
        } else if (event == Event::object_end) {
            names.pop_back();
        } else if (event == Event::key && !names.back().insert(parsed.get<std::string>()).second &&
                   !twice) {
            twice = parsed.get<std::string>();
        }
        // Returning false would drop the value from the parsed result.
        return true;
    };
    // With the last argument false, a syntax error gives a discarded value instead of an
    // exception.
    const nlohmann::json root = nlohmann::json::parse(json.begin(), json.end(), noteNames, false);
    if (root.is_discarded()) {
        return NotManifest("it is not valid JSON");
    }
    if (twice) {
        return NotManifest("an object in it names \"" + *twice + "\" twice");
    }
    if (!root.is_object()) {
        return NotManifest("it is not a JSON object");
    }
    // Looked at before the other members, so that a manifest of a newer format is reported as such
    // and not as lacking a member. One without a format member is read like one whose format fits.
    if (const auto format = root.find(kFormatMember); format != root.end()) {
        if (auto refusal = FormatRefusal(*format)) {
            return std::move(*refusal);
        }
    }

    Manifest manifest;
    const std::pair<const char*, std::string*> texts[]{{"identity", &manifest.identity},
                                                       {"firmware", &manifest.firmware},
                                                       {"date", &manifest.date},
                                                       {"tool", &manifest.tool}};
    for (const auto& [name, value] : texts) {
        const auto member = root.find(name);
        if (member == root.end() || !member->is_string()) {
            return NotManifest("it has no text \"" + std::string(name) + "\"");
        }
        auto bytes = AsBytes(member->get_ref<const std::string&>());
        if (!bytes) {
            return NotManifest("its \"" + std::string(name) +
                               "\" holds a character beyond U+00FF, which no board sends");
        }
        *value = std::move(*bytes);
    }

    const auto checksums = root.find(kChecksumsMember);
    if (checksums == root.end() || !checksums->is_object()) {
        return NotManifest(std::string("it has no object \"") + kChecksumsMember + "\"");
    }
    // Only the files asked for are looked up and kept, in the order of `files`; further entries in
    // the manifest are passed over without a check.
    for (const std::string& file : files) {
        const auto checksum = checksums->find(file);
        if (checksum == checksums->end()) {
            return NotManifest("it lists no SHA-256 of " + file);
        }
        if (!checksum->is_string() || !IsSha256Hex(checksum->get_ref<const std::string&>())) {
            return NotManifest("the SHA-256 of " + file +
                               " is not 64 lower-case hexadecimal digits");
        }
        manifest.files.emplace_back(file, checksum->get<std::string>());
    }
    return {std::move(manifest), {}};
}

} // namespace quorvane::cli
