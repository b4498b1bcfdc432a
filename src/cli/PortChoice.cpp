/*
 * Turns a port request into one input and one output index, or a sentence saying why that failed.
 * ChoosePorts settles what is wanted in each direction and then either looks both up with FindPort
 * or, when nothing was asked for, lets AutomaticChoice try every input against every output. That
 * pairing compares the word lists NameWords makes of the two names. A failure travels up as an
 * empty optional with its text beside it.
 */
#include "PortChoice.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string_view>

namespace quorvane::cli {

namespace {

std::string Lower(std::string_view text) {
    std::string lower(text);
    // The lambda takes an unsigned char because std::tolower is undefined for negative values,
    // which a plain char above 0x7F can have.
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower;
}

// The lower-case words of a port name (runs of letters and digits) without direction words.
std::vector<std::string> NameWords(const std::string& name) {
    static constexpr std::array<std::string_view, 6> kDirectionWords{
        "in", "out", "input", "output", "capture", "playback"};
    std::vector<std::string> words;
    std::string word;
    // Ends the current word. It is empty when separators follow each other, and then nothing is
    // added. "USB-MIDI In 1" gives usb, midi, 1, the same list as "USB-MIDI Out 1".
    const auto finish = [&] {
        if (!word.empty() && std::find(kDirectionWords.begin(), kDirectionWords.end(), word) ==
                                 kDirectionWords.end()) {
            words.push_back(word);
        }
        word.clear();
    };
    for (const char c : name) {
        if (std::isalnum(static_cast<unsigned char>(c)) != 0) {
            word += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        } else {
            finish();
        }
    }
    // A name that ends in a letter or digit has no separator to close its last word.
    finish();
    return words;
}

bool IsNumber(const std::string& text) {
    // The test for empty text is needed because std::all_of is true for an empty range.
    return !text.empty() && std::all_of(text.begin(), text.end(),
                                        [](unsigned char c) { return std::isdigit(c) != 0; });
}

struct Found {
    std::optional<std::size_t> port;
    std::string problem;
};

Found FindPort(const std::vector<std::string>& names, const std::string& wanted,
               const char* direction) {
    // Text made only of digits is taken as a port number and never as a fragment: "2" does not
    // find a port called "Synth 2". With three ports, 0 to 2 are accepted.
    if (IsNumber(wanted)) {
        const std::size_t number = std::stoul(wanted);
        if (number < names.size()) {
            return {number, {}};
        }
        return {std::nullopt, std::string("There is no ") + direction + " port " + wanted + "."};
    }
    const std::string fragment = Lower(wanted);
    std::vector<std::size_t> equal;
    std::vector<std::size_t> containing;
    for (std::size_t i = 0; i < names.size(); ++i) {
        const std::string name = Lower(names[i]);
        if (name == fragment) {
            equal.push_back(i);
        }
        // An equal name also contains the fragment, so it lands in both lists. An empty fragment
        // is contained in every name.
        if (name.find(fragment) != std::string::npos) {
            containing.push_back(i);
        }
    }
    // Equal names take precedence: "synth" picks "Synth" even when "Synth 2" is listed as well.
    // Two ports with the very same name stay ambiguous and can only be told apart by number.
    const std::vector<std::size_t>& matches = equal.empty() ? containing : equal;
    if (matches.size() == 1) {
        return {matches.front(), {}};
    }
    const std::string quoted = "\"" + wanted + "\"";
    if (matches.empty()) {
        return {std::nullopt,
                std::string("No ") + direction + " port name contains " + quoted + "."};
    }
    return {std::nullopt, std::string("More than one ") + direction + " port name contains " +
                              quoted + "; choose one by its number."};
}

PortChoice AutomaticChoice(const std::vector<std::string>& inputs,
                           const std::vector<std::string>& outputs) {
    std::vector<ChosenPorts> pairs;
    for (std::size_t in = 0; in < inputs.size(); ++in) {
        for (std::size_t out = 0; out < outputs.size(); ++out) {
            if (NamesPairUp(inputs[in], outputs[out])) {
                pairs.push_back({in, out});
            }
        }
    }
    // Pairs are counted, not ports: two inputs that both match one output make two pairs, and so
    // no automatic choice.
    if (pairs.size() == 1) {
        return {pairs.front(), {}};
    }
    if (pairs.empty()) {
        return {std::nullopt, "No input and output port pair up by name; choose them with "
                              "--port, or --in and --out."};
    }
    return {std::nullopt, "More than one input and output port pair up by name; choose them "
                          "with --port, or --in and --out."};
}

} // namespace

bool NamesPairUp(const std::string& inputName, const std::string& outputName) {
    const std::vector<std::string> words = NameWords(inputName);
    // Names made only of direction words, such as "In" and "Out", both give an empty list; without
    // the first test they would count as a pair.
    return !words.empty() && words == NameWords(outputName);
}

PortChoice ChoosePorts(const std::vector<std::string>& inputs,
                       const std::vector<std::string>& outputs, const PortRequest& request) {
    if (inputs.empty() || outputs.empty()) {
        return {std::nullopt, kNoPortsFound};
    }
    // Each direction falls back to `both` on its own, so a request may give `both` and override
    // just one side.
    const std::optional<std::string> wantedInput = request.input ? request.input : request.both;
    const std::optional<std::string> wantedOutput = request.output ? request.output : request.both;
    if (!wantedInput && !wantedOutput) {
        return AutomaticChoice(inputs, outputs);
    }
    if (!wantedInput || !wantedOutput) {
        return {std::nullopt, wantedInput ? "Choose the output port too, with --out or --port."
                                          : "Choose the input port too, with --in or --port."};
    }
    // The input is looked up first, so when both choices are wrong only the input's problem is
    // reported.
    const Found input = FindPort(inputs, *wantedInput, "input");
    if (!input.port) {
        return {std::nullopt, input.problem};
    }
    const Found output = FindPort(outputs, *wantedOutput, "output");
    if (!output.port) {
        return {std::nullopt, output.problem};
    }
    return {ChosenPorts{*input.port, *output.port}, {}};
}

} // namespace quorvane::cli
