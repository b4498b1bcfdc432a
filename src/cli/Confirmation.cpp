/*
 * Puts a yes/no question to the user and turns the line typed in reply into a bool, so that
 * whatever is not a clear yes counts as a no.
 */
#include "Confirmation.h"

#include <algorithm>
#include <cctype>
#include <istream>

namespace quorvane::cli {

namespace {

std::string Trimmed(const std::string& text) {
    const auto blank = [](unsigned char c) { return std::isspace(c) != 0; };
    const auto first = std::find_if_not(text.begin(), text.end(), blank);
    const auto last = std::find_if_not(text.rbegin(), text.rend(), blank).base();
    // In a text of blanks only, `first` is the end and `last` the beginning; a string must not be
    // built from such a reversed range, so the result is empty.
    return first < last ? std::string(first, last) : std::string();
}

} // namespace

bool Confirmed(Console& console, const std::string& question) {
    std::ostream& asked = QuestionStream(console);
    asked << question << " [y/N] " << std::flush;
    std::string answer;
    if (console.in == nullptr || !std::getline(*console.in, answer)) {
        asked << '\n' << std::flush; // the end of the input left the cursor behind the question
        return false;
    }
    answer = Trimmed(answer);
    std::transform(answer.begin(), answer.end(), answer.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return answer == "y" || answer == "yes";
}

} // namespace quorvane::cli
