#include "NSLogOutput.h"

#include <syslog.h>

#include <cstdarg>
#include <cstdio>

NSLogOutput::NSLogOutput() {
    openlog("TamsoStudio", LOG_PID | LOG_PERROR, LOG_USER);
}

NSLogOutput::~NSLogOutput() {
    closelog();
}

void NSLogOutput::PrintString(const char* text) {
    syslog(LOG_NOTICE, "%s", text ? text : "");
}

void NSLog(const char* format, ...) {
    char text[Debug::kTextSize];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    // The sink may not be installed yet: open the log on demand.
    openlog("TamsoStudio", LOG_PID | LOG_PERROR, LOG_USER);
    syslog(LOG_NOTICE, "%s", text);
}
