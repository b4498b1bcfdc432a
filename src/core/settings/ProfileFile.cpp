/*
 * Splits a profile text into lines with their endings, looks values up, edits single lines and
 * joins everything again. Lookups go through FindSection, whose range bounds the search of
 * FindKey; both classify a line afresh from its content, so no index has to be kept up to date.
 * SetValue either swaps one line's content or adds lines through InsertLine, which looks after the
 * endings. Line numbers found before an insertion no longer hold after it.
 */
#include "settings/ProfileFile.h"

#include <algorithm>
#include <charconv>

namespace quorvane {

namespace {

constexpr std::string_view kBlanks = " \t";
// The profile format's line ending, for lines added to a text that has none of its own.
constexpr std::string_view kLineEnding = "\r\n";

std::string_view Trim(std::string_view text) {
    const std::size_t first = text.find_first_not_of(kBlanks);
    if (first == std::string_view::npos) {
        return {};
    }
    // A non-blank character exists at this point, so the search from the back cannot fail.
    return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    // Only ASCII letters are folded, so the result does not depend on the locale.
    const auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; };
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [&](char x, char y) { return lower(x) == lower(y); });
}

// The name of a section header line, or nullopt for any other line.
std::optional<std::string_view> SectionName(std::string_view content) {
    const std::string_view trimmed = Trim(content);
    if (trimmed.empty() || trimmed.front() != '[') {
        return std::nullopt;
    }
    const std::string_view inner = trimmed.substr(1);
    // Without a closing bracket find gives npos and the rest of the line is the name: "[Main"
    // names Main, as does "[ Main ] x".
    return Trim(inner.substr(0, inner.find(']')));
}

// The key of a "key=value" line, or nullopt for a line without an equals sign.
std::optional<std::string_view> KeyName(std::string_view content) {
    const std::size_t equals = content.find('=');
    if (equals == std::string_view::npos) {
        return std::nullopt;
    }
    return Trim(content.substr(0, equals));
}

} // namespace

ProfileText::ProfileText(std::string_view text) {
    while (!text.empty()) {
        const std::size_t end = text.find_first_of("\r\n");
        if (end == std::string_view::npos) {
            lines_.push_back({std::string(text), {}});
            break;
        }
        // The bound is tested before the next byte is read, since a CR may be the last one.
        // "a\r\n\nb" gives three lines: "a" with CR LF, an empty one with LF, and "b" without an
        // ending.
        const bool crlf = text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n';
        const std::size_t endingLength = crlf ? 2 : 1;
        lines_.push_back(
            {std::string(text.substr(0, end)), std::string(text.substr(end, endingLength))});
        text.remove_prefix(end + endingLength);
    }
    const auto terminated = std::find_if(lines_.begin(), lines_.end(),
                                         [](const Line& line) { return !line.ending.empty(); });
    lineEnding_ = terminated != lines_.end() ? terminated->ending : std::string(kLineEnding);
}

std::optional<ProfileText::SectionRange> ProfileText::FindSection(std::string_view section) const {
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        const auto name = SectionName(lines_[i].content);
        if (!name || !EqualsIgnoringCase(*name, section)) {
            continue;
        }
        // The section reaches to the next header or the end of the text, so its trailing blank
        // lines belong to it.
        std::size_t end = i + 1;
        while (end < lines_.size() && !SectionName(lines_[end].content)) {
            ++end;
        }
        return SectionRange{i, end};
    }
    return std::nullopt;
}

std::optional<std::size_t> ProfileText::FindKey(const SectionRange& range,
                                                std::string_view key) const {
    for (std::size_t i = range.header + 1; i < range.end; ++i) {
        const auto name = KeyName(lines_[i].content);
        if (name && EqualsIgnoringCase(*name, key)) {
            return i;
        }
    }
    return std::nullopt;
}

std::optional<std::string> ProfileText::Value(std::string_view section,
                                              std::string_view key) const {
    const auto range = FindSection(section);
    if (!range) {
        return std::nullopt;
    }
    const auto line = FindKey(*range, key);
    if (!line) {
        return std::nullopt;
    }
    const std::string_view content = lines_[*line].content;
    // FindKey returns only lines with an equals sign, and the first one separates: "a=b=c" has the
    // value "b=c".
    return std::string(Trim(content.substr(content.find('=') + 1)));
}

void ProfileText::InsertLine(std::size_t index, std::string content) {
    // The line before a new one needs an ending of its own when it was the file's last.
    if (index > 0 && lines_[index - 1].ending.empty()) {
        // Otherwise a last line "a=1" followed by a new "b=2" would be joined into "a=1b=2".
        lines_[index - 1].ending = lineEnding_;
    }
    // A lone CR right before an empty LF line would read back as one CR LF, and the blank line
    // would be gone: such a line ends with CR LF instead.
    const bool crWouldJoinNextLf = lineEnding_ == "\r" && index < lines_.size() &&
                                   lines_[index].content.empty() && lines_[index].ending == "\n";
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(index),
                  Line{std::move(content), crWouldJoinNextLf ? "\r\n" : lineEnding_});
}

void ProfileText::SetValue(std::string_view section, std::string_view key, std::string_view value) {
    std::string entry = std::string(key) + "=" + std::string(value);
    const auto range = FindSection(section);
    if (!range) {
        std::string header(1, '[');
        header.append(section).push_back(']');
        InsertLine(lines_.size(), std::move(header));
        InsertLine(lines_.size(), std::move(entry));
        return;
    }
    if (const auto line = FindKey(*range, key)) {
        lines_[*line].content = std::move(entry);
        return;
    }
    // Steps back over trailing blank lines but never above the header. With the header at 0, a key
    // at 1, a blank line at 2 and the end at 3, the entry goes in at 2 and the blank line still
    // separates the sections.
    std::size_t insertAt = range->end;
    while (insertAt > range->header + 1 && Trim(lines_[insertAt - 1].content).empty()) {
        --insertAt;
    }
    InsertLine(insertAt, std::move(entry));
}

std::string ProfileText::Text() const {
    std::string text;
    for (const Line& line : lines_) {
        text += line.content;
        text += line.ending;
    }
    return text;
}

std::optional<std::int32_t> ParseProfileInteger(std::string_view value) {
    value = Trim(value);
    // std::from_chars accepts a minus but no plus, so the plus is removed here; "+-5" would then
    // pass as -5 and is turned away.
    if (!value.empty() && value.front() == '+') {
        value.remove_prefix(1);
        if (!value.empty() && value.front() == '-') {
            return std::nullopt;
        }
    }
    std::int32_t number = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
    // An empty or out-of-range number sets the error. The end check catches leftovers: "0x10"
    // parses as 0 and stops at the x.
    if (error != std::errc() || end != value.data() + value.size()) {
        return std::nullopt;
    }
    return number;
}

} // namespace quorvane
