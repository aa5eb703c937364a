// Any bytes read as "RpcClient.tmp": the reading ends cleanly and keeps its
// bounds (names of at most 49 characters, capped counts); the names' shown
// characters are real ones, never more than the bytes.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "BoxRules.h"
#include "FileAndLibraryLists.h"

namespace {

void CheckShown(const std::string& bytes) {
    const std::u32string shown = Formwell::ShownCharacters(bytes);
    if (shown.size() > bytes.size() || (bytes.size() > 0 && shown.empty())) abort();
    for (char32_t c : shown) {
        if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    CheckShown(text);
    const auto libraries = Formwell::RemoteLibrariesOfText(text);
    if (libraries.size() > static_cast<size_t>(Formwell::kMaxListCount)) abort();
    for (const auto& library : libraries) {
        if (library.strName.empty() || library.strName.size() > Formwell::kMaxListName) abort();
        if (library.processors.size() > static_cast<size_t>(Formwell::kMaxListCount)) abort();
        for (const auto& name : library.processors) {
            if (name.empty() || name.size() > Formwell::kMaxListName) abort();
        }
    }
    return 0;
}
