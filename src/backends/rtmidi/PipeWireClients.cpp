/*
 * Finds out which cycle settings the user has made for JACK clients, and sets PipeWire's
 * environment variables around the opening of the program's own clients without overriding them.
 * ReadPipeWireClientSettings takes a snapshot of variables and configuration texts, the
 * UserChooses functions search it for property names, and PipeWireClientEnvironment acts on their
 * answers until its destructor puts the old values back. Take the snapshot while no
 * PipeWireClientEnvironment is alive, or the program's own values pass for the user's.
 */
#include "PipeWireClients.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace quorvane::rtmidi {

namespace {

constexpr const char* kLatencyVariable = "PIPEWIRE_LATENCY";
constexpr const char* kQuantumVariable = "PIPEWIRE_QUANTUM";
constexpr const char* kPropsVariable = "PIPEWIRE_PROPS";
constexpr const char* kJackConfig = "jack.conf";
constexpr const char* kNoQuantumLock = "node.lock-quantum = false";

// The node properties that set a client's cycle.
constexpr std::array<const char*, 3> kCycleKeys = {"node.latency", "node.quantum",
                                                   "node.force-quantum"};
constexpr std::array<const char*, 1> kLockKeys = {"node.lock-quantum"};

// Copies the value, since a later change of the environment may invalidate getenv's pointer. A
// variable set to nothing gives an empty string, not nullopt.
std::optional<std::string> Variable(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr) {
        return std::nullopt;
    }
    return std::string(value);
}

void SetVariable(const char* name, const std::optional<std::string>& value) {
#if defined(_WIN32)
    // On Windows an empty value removes the variable, so nullopt needs no call of its own.
    _putenv_s(name, value ? value->c_str() : "");
#else
    if (value) {
        setenv(name, value->c_str(), 1);
    } else {
        unsetenv(name);
    }
#endif
}

// A file that cannot be opened gives an empty text, which mentions no key.
std::string ReadText(const std::filesystem::path& path) {
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// The text without its comments: PipeWire's configuration language comments from '#' to the end
// of the line, outside quoted strings.
std::string WithoutComments(const std::string& text) {
    std::string kept;
    bool quoted = false;
    bool comment = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (comment) {
            // The newline that ends a comment is kept, so the words on either side of the comment
            // do not run together.
            comment = c != '\n';
        } else if (quoted) {
            // An escaped character is copied along with its backslash, so that \" does not end the
            // string and a '#' after it still counts as quoted.
            if (c == '\\' && i + 1 < text.size()) {
                kept += c;
                ++i;
            } else if (c == '"') {
                quoted = false;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == '#') {
            comment = true;
            continue;
        }
        if (!comment) {
            kept += text[i];
        }
    }
    return kept;
}

bool IsKeyCharacter(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '.' || c == '-' || c == '_';
}

// Whether `key` appears as a whole word in `text`, outside comments.
template <std::size_t N>
bool MentionsAny(const std::string& text, const std::array<const char*, N>& keys) {
    const std::string plain = WithoutComments(text);
    return std::any_of(keys.begin(), keys.end(), [&](const std::string& key) {
        for (std::size_t at = plain.find(key); at != std::string::npos;
             at = plain.find(key, at + 1)) {
            const std::size_t end = at + key.size();
            // The match must be bounded on both sides: "node.latency" is found in "{node.latency="
            // and between quotes, but not in "my.node.latency" or "node.latency-x". After a
            // bounded match fails, the search goes on one character further.
            if ((at == 0 || !IsKeyCharacter(plain[at - 1])) &&
                (end == plain.size() || !IsKeyCharacter(plain[end]))) {
                return true;
            }
        }
        return false;
    });
}

// A mention alone counts as the user's choice, whatever value it gives and whichever section it
// stands in.
template <std::size_t N>
bool SettingsMention(const PipeWireClientSettings& settings,
                     const std::array<const char*, N>& keys) {
    if (settings.props && MentionsAny(*settings.props, keys)) {
        return true;
    }
    return std::any_of(settings.configTexts.begin(), settings.configTexts.end(),
                       [&](const std::string& text) { return MentionsAny(text, keys); });
}

// The configuration file `name` in `folder` and the `*.conf` files of `name`.d, in PipeWire's
// order.
void AddConfigTexts(const std::filesystem::path& folder, const std::string& name,
                    std::vector<std::string>& texts) {
    // With an error code, a missing or unreadable folder is passed over instead of throwing; the
    // same holds for the drop-in folder below, where an error ends the loop.
    std::error_code error;
    if (std::filesystem::is_regular_file(folder / name, error)) {
        texts.push_back(ReadText(folder / name));
    }
    std::vector<std::filesystem::path> dropIns;
    for (std::filesystem::directory_iterator entry(folder / (name + ".d"), error), end;
         !error && entry != end; entry.increment(error)) {
        if (entry->path().extension() == ".conf") {
            dropIns.push_back(entry->path());
        }
    }
    // A directory iterator gives its entries in no fixed order.
    std::sort(dropIns.begin(), dropIns.end());
    for (const auto& path : dropIns) {
        texts.push_back(ReadText(path));
    }
}

} // namespace

std::vector<std::filesystem::path> JackConfigFolders() {
    if (const auto folder = Variable("PIPEWIRE_CONFIG_DIR")) {
        return {*folder};
    }
    std::vector<std::filesystem::path> folders;
    if (const auto config = Variable("XDG_CONFIG_HOME")) {
        folders.push_back(std::filesystem::path(*config) / "pipewire");
    }
    // Added even when XDG_CONFIG_HOME is set. Should both name the same folder, its files are read
    // twice, which does not change what a search finds.
    if (const auto home = Variable("HOME")) {
        folders.push_back(std::filesystem::path(*home) / ".config" / "pipewire");
    }
    folders.emplace_back("/etc/pipewire");
    folders.emplace_back("/usr/share/pipewire");
    return folders;
}

PipeWireClientSettings ReadPipeWireClientSettings() {
    PipeWireClientSettings settings;
    settings.latency = Variable(kLatencyVariable);
    settings.quantum = Variable(kQuantumVariable);
    settings.props = Variable(kPropsVariable);
    std::vector<std::string> names{kJackConfig};
    if (const auto name = Variable("PIPEWIRE_CONFIG_NAME")) {
        names.push_back(*name);
    }
    for (const auto& folder : JackConfigFolders()) {
        for (const auto& name : names) {
            AddConfigTexts(folder, name, settings.configTexts);
        }
    }
    return settings;
}

// Latency and quantum count as soon as their variables exist, even when empty; the properties and
// files are searched for the keys.
bool UserChoosesCycle(const PipeWireClientSettings& settings) {
    return settings.latency || settings.quantum || SettingsMention(settings, kCycleKeys);
}

bool UserChoosesQuantumLock(const PipeWireClientSettings& settings) {
    return SettingsMention(settings, kLockKeys);
}

std::string PropsWith(const std::string& property, const std::optional<std::string>& props) {
    if (!props) {
        return "{ " + property + " }";
    }
    // PipeWire reads the value as an object, with or without its braces, and a later value of a
    // key replaces an earlier one.
    const std::size_t first = props->find_first_not_of(" \t\r\n");
    // The user's opening brace is replaced and their closing one reused: "{ a = 1 }" becomes "{
    // node.lock-quantum = false  a = 1 }". Text without braces, or blank, is simply appended to
    // the property.
    if (first != std::string::npos && (*props)[first] == '{') {
        return "{ " + property + " " + props->substr(first + 1);
    }
    return property + " " + *props;
}

// The two choices are independent: a user who fixed only the latency still gets clients that do
// not lock the cycle.
PipeWireClientEnvironment::PipeWireClientEnvironment(const PipeWireClientSettings& settings,
                                                     bool requestShortCycles) {
    if (!UserChoosesQuantumLock(settings)) {
        set(kPropsVariable, PropsWith(kNoQuantumLock, settings.props));
    }
    if (requestShortCycles && !UserChoosesCycle(settings)) {
        set(kLatencyVariable, kShortCycleLatency);
    }
}

PipeWireClientEnvironment::~PipeWireClientEnvironment() {
    // Undone in reverse, so that a variable set more than once would end with the value saved
    // first.
    for (auto saved = saved_.rbegin(); saved != saved_.rend(); ++saved) {
        SetVariable(saved->first.c_str(), saved->second);
    }
}

void PipeWireClientEnvironment::set(const char* name, const std::string& value) {
    // Must come before the change, as it records the value to restore; nullopt makes the
    // destructor unset the variable again.
    saved_.emplace_back(name, Variable(name));
    SetVariable(name, value);
}

} // namespace quorvane::rtmidi
