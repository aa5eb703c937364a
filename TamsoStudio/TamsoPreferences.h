// TamsoPreferences: the editor's three user defaults and how they reach the
// core: the CPU aggressiveness factor and the size limit and time-out of
// new links.
//
// Promises:
// - The registered defaults are the core's values when first asked (100,
//   2 and 1000 ms in a fresh process); a missing or unreadable key reads as
//   its registered default; stored values are clamped to the sliders'
//   ranges (CPU 0..100, link size 1..15, time-out 1..10000 ms).
// - Apply hands the values to the core, then stores what the core holds
//   (a CPU factor the core would not take, 0 included, is stored as 100)
//   and flushes the store.
//
// Threads: the main thread.
#pragma once

#include <string>

extern const char* const keyCpuUse;         // "CpuUsedAggressiveness"
extern const char* const keyLinkSize;       // "LinkSizeLimit"
extern const char* const keyLinkIoTimeOut;  // "LinkIoTimeOut"

struct TamsoPreferenceValues {
    long cpu = 100;
    long linkSize = 2;
    long linkTimeOut = 1000;
};

struct TamsoPreferenceRange {
    long minimum;
    long maximum;
};
constexpr TamsoPreferenceRange kCpuRange{0, 100};
constexpr TamsoPreferenceRange kLinkSizeRange{1, 15};
constexpr TamsoPreferenceRange kLinkTimeOutRange{1, 10000};

// Where the values are kept (the user's configuration file in the editor).
class TamsoUserDefaults {
public:
    virtual ~TamsoUserDefaults();
    virtual bool Read(const char* key, long& value) = 0;
    virtual void Write(const char* key, long value) = 0;
    virtual void Flush() = 0;
};

// The core's values at the first call, ever after.
const TamsoPreferenceValues& TamsoRegisteredDefaults();
TamsoPreferenceValues TamsoReadPreferences(TamsoUserDefaults& defaults);
void TamsoApplyPreferencesToCore(const TamsoPreferenceValues& values);
// Applies, stores the core's values and flushes; what was stored.
TamsoPreferenceValues TamsoApplyAndStorePreferences(const TamsoPreferenceValues& values, TamsoUserDefaults& defaults);

// "<XDG_CONFIG_HOME or HOME/.config>/TamsoStudio/TamsoStudio.conf"
// (XDG_CONFIG_HOME only when absolute); empty without a home folder.
std::string TamsoUserDefaultsFile();
