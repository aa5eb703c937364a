// Any bytes as the list prompt's "Value" and "TheList" (split at the first
// NUL): the choices are the list's pieces, and the row it opens on is always
// one of them (or 0 for none), named by "Value" exactly when that is the
// row's plain decimal index.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "BoxRules.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::size_t cut = input.find('\0');
    const std::string value = input.substr(0, cut);
    const std::string list = cut == std::string::npos ? std::string() : input.substr(cut + 1);

    const auto choices = Formwell::ChoicesOf(list);
    std::size_t length = 0;
    for (const std::string& choice : choices) length += choice.size();
    if (length > list.size()) abort();

    const std::size_t row = Formwell::RowNamed(value, choices.size());
    if (row != 0 && row >= choices.size()) abort();
    const bool digits = !value.empty() && value.find_first_not_of("0123456789") == std::string::npos;
    if (row != 0) {
        const std::size_t first = value.find_first_not_of('0');
        if (!digits || first == std::string::npos || value.substr(first) != std::to_string(row)) abort();
    }
    if (digits && value.size() <= 9 && std::stoul(value) < choices.size() && row != std::stoul(value)) abort();
    return 0;
}
