// Tests of the dialog server: the exchange file as the client leaves it
// and as the box leaves it.
#pragma once

#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "BoxRules.h"
#include "StorageLibrary.h"
#include "TemporaryHome.h"

namespace FormwellTest {

// Keys and values as the file holds them, in order.
using Values = std::vector<std::pair<std::string, std::string>>;

// "<home>/.DialogBoxesServer/.<name>.<number>", worked out without making
// the folder.
inline std::string ExchangeFile(const std::string& name, int number) {
    std::string leaf = Formwell::SectionPath(name, number);
    for (char& c : leaf) {
        if (c == '/') c = '.';
    }
    return StorageLibrary::ConfigFile::SinkFolderOf("DialogBoxesServer") + leaf;
}

// What a client writes before the dialog shows.
inline void WriteInputs(const std::string& name, int number, const Values& inputs) {
    StorageLibrary::ConfigFile config("DialogBoxesServer");
    config.UsePath(Formwell::SectionPath(name, number).c_str());
    config.EnterWritingMode();
    for (const auto& each : inputs) config.WriteValue<const char*>(each.first.c_str(), each.second.c_str());
    config.FlushAndClose();
}

// Every value element of the file, in order (texts as stored, escaped).
inline Values ValuesIn(const std::string& fileText) {
    Values values;
    static const std::regex element("<([A-Za-z0-9_]+)>([^<]*)</\\1>");
    for (std::sregex_iterator it(fileText.begin(), fileText.end(), element), end; it != end; ++it) {
        values.emplace_back((*it)[1], (*it)[2]);
    }
    return values;
}

inline Values ValuesOf(const std::string& name, int number) {
    return ValuesIn(ZelTest::ReadFile(ExchangeFile(name, number)));
}

}  // namespace FormwellTest
