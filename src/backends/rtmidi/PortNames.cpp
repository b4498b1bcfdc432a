#include "PortNames.h"

#include <algorithm>
#include <cctype>
#include <set>
#include <stdexcept>
#include <string_view>

namespace quorvane::rtmidi {

namespace {

constexpr std::string_view kElision = "...";

bool IsDigit(char c) {
    return std::isdigit(static_cast<unsigned char>(c)) != 0;
}

// A byte 10xxxxxx continues the UTF-8 character begun before it.
bool ContinuesCharacter(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// The length of ALSA's " client#:port#" at the end of `name`; 0 when it has none.
std::size_t NumbersLength(std::string_view name) {
    std::size_t i = name.size();
    const auto skipDigits = [&] {
        const std::size_t end = i;
        while (i > 0 && IsDigit(name[i - 1])) {
            --i;
        }
        return i != end;
    };
    if (!skipDigits() || i == 0 || name[i - 1] != ':') {
        return 0;
    }
    --i;
    if (!skipDigits() || i == 0 || name[i - 1] != ' ') {
        return 0;
    }
    return name.size() - (i - 1);
}

struct SplitName {
    std::string text;    // "client:port"
    std::string numbers; // " client#:port#" on ALSA, else empty
};

SplitName Split(const std::string& name) {
    const std::size_t numbers = NumbersLength(name);
    return {name.substr(0, name.size() - numbers), name.substr(name.size() - numbers)};
}

// "Desk:Desk MIDI 2" becomes "Desk:MIDI 2"; other names stay as they are.
std::string WithoutRepeatedClient(const std::string& text) {
    const std::size_t colon = text.find(':');
    if (colon == std::string::npos || colon == 0) {
        return text;
    }
    const std::string_view client(text.data(), colon);
    std::string_view port(text.data() + colon + 1, text.size() - colon - 1);
    if (port.size() <= client.size() || !port.starts_with(client)) {
        return text;
    }
    port.remove_prefix(client.size());
    const std::size_t rest = port.find_first_not_of(" -_:");
    if (rest == 0 || rest == std::string_view::npos) {
        return text; // the client's name runs on into a longer word, or nothing follows it
    }
    port.remove_prefix(rest);
    return std::string(client) + ":" + std::string(port);
}

// At most `length` bytes from the start of `text`, ending before a whole character.
std::string_view Head(std::string_view text, std::size_t length) {
    if (length >= text.size()) {
        return text;
    }
    while (length > 0 && ContinuesCharacter(text[length])) {
        --length;
    }
    return text.substr(0, length);
}

// At most `length` bytes from the end of `text`, starting with a whole character.
std::string_view Tail(std::string_view text, std::size_t length) {
    if (length >= text.size()) {
        return text;
    }
    std::size_t start = text.size() - length;
    while (start < text.size() && ContinuesCharacter(text[start])) {
        ++start;
    }
    return text.substr(start);
}

// `text` in at most `budget` bytes: its start and its end, with the elision between them.
std::string Elided(std::string_view text, std::size_t budget) {
    if (text.size() <= budget) {
        return std::string(text);
    }
    if (budget < kElision.size() + 2) {
        return std::string(Head(text, budget));
    }
    const std::size_t kept = budget - kElision.size();
    const std::size_t headLength = (kept + 1) / 2;
    std::string shortened(Head(text, headLength));
    shortened += kElision;
    shortened += Tail(text, kept - headLength);
    return shortened;
}

} // namespace

std::string ClientOfPort(RtMidi::Api api, const std::string& listedName) {
    if (api == RtMidi::LINUX_ALSA) {
        const std::size_t numbers = NumbersLength(listedName);
        if (numbers == 0) {
            return {};
        }
        const std::string_view client(listedName.data() + listedName.size() - numbers + 1,
                                      numbers - 1);
        return std::string(client.substr(0, client.find(':')));
    }
    if (api == RtMidi::UNIX_JACK) {
        const std::size_t colon = listedName.find(':');
        return colon == std::string::npos ? std::string{} : listedName.substr(0, colon);
    }
    return {};
}

std::optional<AlsaAddress> AlsaAddressOfPort(const std::string& listedName) {
    const std::size_t numbers = NumbersLength(listedName);
    if (numbers == 0) {
        return std::nullopt;
    }
    const std::string text = listedName.substr(listedName.size() - numbers + 1);
    const std::size_t colon = text.find(':');
    try {
        return AlsaAddress{std::stoi(text.substr(0, colon)), std::stoi(text.substr(colon + 1))};
    } catch (const std::out_of_range&) {
        return std::nullopt;
    }
}

bool PortIsNamed(RtMidi::Api api, const std::string& listedName, const std::string& portName) {
    if (api != RtMidi::LINUX_ALSA && api != RtMidi::UNIX_JACK) {
        return false;
    }
    const std::string text = Split(listedName).text;
    return text.ends_with(":" + portName);
}

std::string OwnNewPort(RtMidi::Api api, const std::vector<std::string>& added,
                       const std::string& clientName, const std::string& portName) {
    const auto own = std::find_if(added.begin(), added.end(), [&](const std::string& name) {
        return name.starts_with(clientName) && PortIsNamed(api, name, portName);
    });
    return own == added.end() ? std::string{} : *own;
}

std::string ShownPortName(RtMidi::Api api, const std::string& listedName) {
    if (api != RtMidi::WINDOWS_MM) {
        return listedName;
    }
    // RtMidi's WinMM name is the device's name, a blank and the device's number.
    const std::size_t blank = listedName.find_last_of(' ');
    if (blank == std::string::npos || blank + 1 == listedName.size() ||
        !std::all_of(listedName.begin() + static_cast<std::ptrdiff_t>(blank) + 1, listedName.end(),
                     IsDigit)) {
        return listedName;
    }
    return listedName.substr(0, blank);
}

std::string ShortPortName(const std::string& name, std::size_t limit) {
    if (name.size() <= limit) {
        return name;
    }
    const SplitName split = Split(name);
    if (split.numbers.size() + kElision.size() + 2 > limit) {
        return Elided(name, limit);
    }
    return Elided(WithoutRepeatedClient(split.text), limit - split.numbers.size()) + split.numbers;
}

std::vector<std::string> ShortPortNames(const std::vector<std::string>& names, std::size_t limit) {
    std::vector<std::string> shortened;
    std::set<std::string> taken;
    for (const std::string& name : names) {
        std::string candidate = ShortPortName(name, limit);
        for (int count = 2; taken.contains(candidate); ++count) {
            // Appended, not "~" + ...: GCC 12 at -O3 warns falsely (-Wrestrict) on that form.
            std::string mark = "~";
            mark += std::to_string(count);
            candidate = ShortPortName(name, limit - mark.size()) + mark;
        }
        taken.insert(candidate);
        shortened.push_back(std::move(candidate));
    }
    return shortened;
}

} // namespace quorvane::rtmidi
