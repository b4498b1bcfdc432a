#include "Manifest.h"

#include <cstdio>

namespace quorvane::cli {

namespace {

std::string Quoted(std::string_view text) {
    std::string quoted = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') {
            quoted += '\\';
            quoted += c;
        } else if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7F) {
            // The identity comes from the board: any byte outside printable ASCII is escaped.
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned char>(c));
            quoted += escape;
        } else {
            quoted += c;
        }
    }
    return quoted + "\"";
}

std::size_t SkipBlanks(std::string_view text, std::size_t at) {
    while (at < text.size() &&
           (text[at] == ' ' || text[at] == '\t' || text[at] == '\r' || text[at] == '\n')) {
        ++at;
    }
    return at;
}

// The string that starts at the quote at `at`, with its escapes undone; nullopt when it is
// not one that Quoted writes.
std::optional<std::string> StringAt(std::string_view text, std::size_t at) {
    if (at >= text.size() || text[at] != '"') {
        return std::nullopt;
    }
    std::string value;
    for (std::size_t i = at + 1; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '"') {
            return value;
        }
        if (c != '\\') {
            value += c;
            continue;
        }
        if (++i >= text.size()) {
            return std::nullopt;
        }
        if (text[i] == '"' || text[i] == '\\') {
            value += text[i];
        } else if (text[i] == 'u' && i + 4 < text.size()) {
            unsigned code = 0;
            if (std::sscanf(std::string(text.substr(i + 1, 4)).c_str(), "%4x", &code) != 1 ||
                code > 0xFF) {
                return std::nullopt;
            }
            value += static_cast<char>(code);
            i += 4;
        } else {
            return std::nullopt;
        }
    }
    return std::nullopt;
}

// The string value of the member `name`: the first place where its quoted name is followed by a
// colon (inside a value, the same text is followed by something else).
std::optional<std::string> Member(std::string_view json, std::string_view name) {
    const std::string key = Quoted(name);
    for (std::size_t found = json.find(key); found != std::string_view::npos;
         found = json.find(key, found + 1)) {
        const std::size_t colon = SkipBlanks(json, found + key.size());
        if (colon < json.size() && json[colon] == ':') {
            return StringAt(json, SkipBlanks(json, colon + 1));
        }
    }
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
    std::string json = "{\n";
    json += "  \"identity\": " + Quoted(manifest.identity) + ",\n";
    json += "  \"firmware\": " + Quoted(manifest.firmware) + ",\n";
    json += "  \"date\": " + Quoted(manifest.date) + ",\n";
    json += "  \"tool\": " + Quoted(manifest.tool) + ",\n";
    json += "  \"sha256\": {\n";
    for (std::size_t i = 0; i < manifest.files.size(); ++i) {
        json += "    " + Quoted(manifest.files[i].first) + ": " + Quoted(manifest.files[i].second);
        json += i + 1 < manifest.files.size() ? ",\n" : "\n";
    }
    return json + "  }\n}\n";
}

std::optional<Manifest> ParseManifest(std::string_view json,
                                      const std::vector<std::string>& files) {
    Manifest manifest;
    const std::pair<const char*, std::string*> members[]{{"identity", &manifest.identity},
                                                         {"firmware", &manifest.firmware},
                                                         {"date", &manifest.date},
                                                         {"tool", &manifest.tool}};
    for (const auto& [name, value] : members) {
        auto text = Member(json, name);
        if (!text) {
            return std::nullopt;
        }
        *value = std::move(*text);
    }
    for (const std::string& file : files) {
        auto checksum = Member(json, file);
        if (!checksum) {
            return std::nullopt;
        }
        manifest.files.emplace_back(file, std::move(*checksum));
    }
    return manifest;
}

} // namespace quorvane::cli
