// Any bytes read as "RpcClient.tmp": the reading ends cleanly and keeps its
// bounds (names of at most 49 characters, capped counts).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "FileAndLibraryLists.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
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
