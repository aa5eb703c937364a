#include "BoxRules.h"

#include <climits>
#include <cstdlib>

namespace Formwell {

std::string SectionPath(const std::string& name, int number) {
    if (number == -1) return "/" + name;
    return "/" + name + "/" + std::to_string(number);
}

std::vector<std::string> SplitAtEvery(const std::string& text, char separator) {
    std::vector<std::string> pieces;
    std::string::size_type start = 0;
    for (;;) {
        const std::string::size_type end = text.find(separator, start);
        pieces.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    // Nothing but separators after the last piece ends the list; text of
    // separators only still gives its first, empty piece.
    while (!pieces.empty() && pieces.back().empty()) pieces.pop_back();
    if (pieces.empty() && !text.empty()) pieces.emplace_back();
    return pieces;
}

std::vector<std::string> ChoicesOf(const std::string& list) {
    std::vector<std::string> choices;
    for (std::string& piece : SplitAtEvery(list, '|')) {
        if (piece == "NULL" || piece == "null") continue;
        choices.push_back(std::move(piece));
    }
    return choices;
}

IntegerRange RangeOf(int min, int max) {
    if (min == max) return {0, 99999};  // both 0 included
    if (min > max) return {max, min};
    return {min, max};
}

int Atoi(const std::string& text) {
    const long value = std::strtol(text.c_str(), nullptr, 10);
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return static_cast<int>(value);
}

}  // namespace Formwell
