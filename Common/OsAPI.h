// OsAPI: thin wrappers of operating-system services.
//
// Uuid holds one generated identifier and its upper-case text. One thread
// at a time per object; separate objects may generate concurrently.
#pragma once

#include <uuid/uuid.h>

namespace OsAPI {

class Uuid {
public:
    Uuid();
    // Makes a fresh identifier and its text form; false when the text
    // could not be made (the text is then empty).
    bool Generate();
    const char* Text() const { return m_szText; }

private:
    char m_szText[256];
    uuid_t m_Uuid;
};

}  // namespace OsAPI
