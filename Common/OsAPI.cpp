#include "OsAPI.h"

#include <cstring>

namespace OsAPI {

Uuid::Uuid() {
    m_szText[0] = '\0';
    uuid_clear(m_Uuid);
}

bool Uuid::Generate() {
    m_szText[0] = '\0';
    uuid_generate(m_Uuid);
    char text[37];  // 36 characters and the NUL, as libuuid writes it
    uuid_unparse_upper(m_Uuid, text);
    if (strlen(text) != 36) return false;
    memcpy(m_szText, text, 37);
    return true;
}

}  // namespace OsAPI
