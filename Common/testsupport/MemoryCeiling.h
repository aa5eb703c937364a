// A memory ceiling for test programs that feed hostile input to readers:
// under AddressSanitizer the program dies (and its test fails) once its
// resident memory passes the ceiling, so an input that makes a reader
// allocate gigabytes is caught. Other builds ignore it. Use the macro once,
// at namespace scope, in one source file of the program.
#pragma once

#define ZEL_TEST_MEMORY_CEILING_MB(mb)                                                      \
    extern "C" __attribute__((visibility("default"), used)) const char* __asan_default_options() { \
        return "hard_rss_limit_mb=" #mb;                                                     \
    }
