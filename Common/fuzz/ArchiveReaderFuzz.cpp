// Two properties of the archive dialect:
// - input starting with 'R': any bytes given to ArchiveReader are read as a
//   document; every section is entered and every value, list and binary
//   block read, which must fail cleanly or succeed;
// - otherwise: the input is cut into strings that are written as values,
//   attribute name and a list, then read back; they must come back equal.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "Debug.h"
#include "StorageLibrary.h"
#include <cstdio>
#include <cstdlib>

static void Fail(int line) {
    fprintf(stderr, "property broken at line %d\n", line);
    abort();
}

namespace {

void ReadAll(StorageLibrary::ArchiveReader& reader, int depth) {
    const XmlLibrary::Element* current = reader.GetCurrentElement();
    if (!current || depth > 300) return;
    const auto* children = current->GetChilds();
    if (!children) return;
    std::vector<std::string> names;
    for (const auto* c : *children) names.push_back(c->GetName());
    for (const std::string& name : names) {
        int i = 0;
        unsigned u = 0;
        double d = 0;
        std::string s;
        reader.Read(name.c_str(), i);
        reader.Read(name.c_str(), u);
        reader.Read(name.c_str(), d);
        reader.Read(name.c_str(), s);
        std::vector<std::string> list;
        unsigned char block[64];
        try {
            reader.Read(name.c_str(), list);
            reader.Read(name.c_str(), block, sizeof block);
        } catch (const Debug::ErrorReport&) {
        }
        if (reader.EnterSection(name.c_str())) {
            ReadAll(reader, depth + 1);
            if (!reader.LeaveSection()) Fail(__LINE__);
        }
        if (reader.GetCurrentElement() != current) Fail(__LINE__);
    }
}

std::vector<std::string> Split(const uint8_t* data, size_t size) {
    std::vector<std::string> parts(1);
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == 0xFF) {
            parts.emplace_back();
        } else {
            parts.back().push_back(static_cast<char>(data[i]));
        }
    }
    return parts;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Debug::NullOutput quiet;
    Debug::SetOutput(&quiet);

    StorageLibrary::ArchiveReader reader;
    if (size > 0 && data[0] == 'R') {
        if (reader.Open(reinterpret_cast<const char*>(data + 1), static_cast<unsigned>(size - 1))) ReadAll(reader, 0);
        return 0;
    }

    // Values may hold any byte; the archive name is a C string.
    std::vector<std::string> values = Split(data, size);
    values[0] = values[0].c_str();
    std::ostringstream out;
    StorageLibrary::ArchiveWriter writer;
    writer.Open(out, values[0].c_str());
    for (size_t i = 0; i < values.size(); ++i) writer.Write(static_cast<unsigned>(i), values[i]);
    writer.Write("List", values);
    writer.Write("Block", data, static_cast<unsigned>(size));
    writer.Close();

    std::string text = out.str();
    if (!reader.Open(text.data(), static_cast<unsigned>(text.size()))) Fail(__LINE__);
    const auto* attributes = reader.GetCurrentElement()->GetAttributes();
    if (!attributes || (*attributes)[0]->Value() != values[0]) Fail(__LINE__);
    for (size_t i = 0; i < values.size(); ++i) {
        std::string back;
        reader.Read(static_cast<unsigned>(i), back);
        if (back != values[i]) Fail(__LINE__);
    }
    std::vector<std::string> list;
    if (!reader.Read("List", list) || list != values) Fail(__LINE__);
    std::vector<unsigned char> block(size + 1);
    if (!reader.Read("Block", block.data(), static_cast<unsigned>(block.size()))) Fail(__LINE__);
    if (size && memcmp(block.data(), data, size) != 0) Fail(__LINE__);
    return 0;
}
