#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvane {

// The text of a profile (INI) file, kept as its lines with their own line endings so that an
// update rewrites only the lines it concerns and every other byte of the file stays as it was.
// A line ends with CR LF, LF or a lone CR: a CR is never part of a line's content, so that a
// save cannot turn a lone CR into part of a CR LF and change which lines the file holds.
// Section and key names are matched without regard to letter case; the first section and the
// first key of a name count.
class ProfileText {
public:
    explicit ProfileText(std::string_view text = {});

    // The value of `key` in `section` with the blanks around it removed; nullopt when the file
    // lacks the section or the key.
    std::optional<std::string> Value(std::string_view section, std::string_view key) const;

    bool HasSection(std::string_view section) const { return FindSection(section).has_value(); }

    // Stores `value` under `key` in `section`. A key the section holds is replaced on its own
    // line, a missing key is added after the section's last non-blank line, a missing section
    // is added at the end of the text. A replaced line keeps its own line ending; added lines
    // take the file's (that of its first line that has one; CR LF when none has), except that
    // an added line never ends with a lone CR right before an empty LF line.
    void SetValue(std::string_view section, std::string_view key, std::string_view value);

    std::string Text() const;

private:
    struct Line {
        std::string content; // without the line ending
        std::string ending;  // "\r\n", "\n", "\r" or empty for a last line without one
    };
    struct SectionRange {
        std::size_t header; // index of the section's header line
        std::size_t end;    // index one past its last line
    };

    std::optional<SectionRange> FindSection(std::string_view section) const;
    std::optional<std::size_t> FindKey(const SectionRange& range, std::string_view key) const;
    void InsertLine(std::size_t index, std::string content);

    std::vector<Line> lines_;
    std::string lineEnding_; // for added lines
};

// A profile integer: a decimal number with an optional sign and blanks around it, within the
// signed 32-bit range. Anything else (hexadecimal included) is not an integer.
std::optional<std::int32_t> ParseProfileInteger(std::string_view value);

} // namespace quorvane
