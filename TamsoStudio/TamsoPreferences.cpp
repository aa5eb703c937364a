/*
 * Reads, clamps, applies and stores the editor's three preferences. TamsoRegisteredDefaults takes
 * a snapshot of the core's values once, at its first call. That snapshot is the fallback for any
 * key TamsoReadPreferences cannot read. TamsoApplyAndStorePreferences pushes values into the core,
 * then stores what the core reports, so that the store and the core agree.
 */
#include "TamsoPreferences.h"

#include <algorithm>
#include <cstdlib>

#include "NSLogOutput.h"
#include "Processor.h"

const char* const keyCpuUse = "CpuUsedAggressiveness";
const char* const keyLinkSize = "LinkSizeLimit";
const char* const keyLinkIoTimeOut = "LinkIoTimeOut";

TamsoUserDefaults::~TamsoUserDefaults() = default;

const TamsoPreferenceValues& TamsoRegisteredDefaults() {
    // A function-local static: the lambda runs only at the first call, so later changes to the
    // core do not alter the snapshot.
    static const TamsoPreferenceValues registered = [] {
        TamsoPreferenceValues values;
        values.cpu = static_cast<long>(Zel::GetCpuUsedAggressivenessFactor());
        values.linkSize = static_cast<long>(Zel::DefaultLinkMaxSize());
        values.linkTimeOut = static_cast<long>(Zel::DefaultLinkIoTimeOut());
        NSLog("registered default -->{%s = %ld; %s = %ld; %s = %ld}", keyCpuUse, values.cpu, keyLinkIoTimeOut,
              values.linkTimeOut, keyLinkSize, values.linkSize);
        return values;
    }();
    return registered;
}

namespace {

long ReadOne(TamsoUserDefaults& defaults, const char* key, long fallback, TamsoPreferenceRange range) {
    long value = fallback;
    // Read may have changed value before failing, so the fallback is put back.
    if (!defaults.Read(key, value)) value = fallback;
    // For example, a stored CPU of 250 reads as 100, and a link size of 0 reads as 1.
    return std::clamp(value, range.minimum, range.maximum);
}

}  // namespace

TamsoPreferenceValues TamsoReadPreferences(TamsoUserDefaults& defaults) {
    const TamsoPreferenceValues& registered = TamsoRegisteredDefaults();
    TamsoPreferenceValues values;
    values.cpu = ReadOne(defaults, keyCpuUse, registered.cpu, kCpuRange);
    values.linkSize = ReadOne(defaults, keyLinkSize, registered.linkSize, kLinkSizeRange);
    values.linkTimeOut = ReadOne(defaults, keyLinkIoTimeOut, registered.linkTimeOut, kLinkTimeOutRange);
    return values;
}

void TamsoApplyPreferencesToCore(const TamsoPreferenceValues& values) {
    // Negative values are raised to 0 for the CPU and to 1 for the time-out and size before the
    // unsigned casts, so none wraps around.
    Zel::SetCpuUsedAggressivenessFactor(static_cast<unsigned long>(std::max(0L, values.cpu)));
    Zel::SetDefaultLinkIoTimeOutAndMaxSize(static_cast<unsigned long>(std::max(1L, values.linkTimeOut)),
                                           static_cast<unsigned int>(std::max(1L, values.linkSize)));
}

TamsoPreferenceValues TamsoApplyAndStorePreferences(const TamsoPreferenceValues& values, TamsoUserDefaults& defaults) {
    // Forces the snapshot now. If its first call came after TamsoApplyPreferencesToCore, the
    // registered defaults would be the user's values.
    TamsoRegisteredDefaults();  // registered before the core changes
    NSLog("%ld %ld %ld", values.cpu, values.linkTimeOut, values.linkSize);
    TamsoApplyPreferencesToCore(values);
    TamsoPreferenceValues stored;
    // The values are read back from the core instead of copied, so a value the core refused is
    // stored as what the core kept.
    stored.cpu = static_cast<long>(Zel::GetCpuUsedAggressivenessFactor());
    stored.linkSize = static_cast<long>(Zel::DefaultLinkMaxSize());
    stored.linkTimeOut = static_cast<long>(Zel::DefaultLinkIoTimeOut());
    defaults.Write(keyCpuUse, stored.cpu);
    defaults.Write(keyLinkSize, stored.linkSize);
    defaults.Write(keyLinkIoTimeOut, stored.linkTimeOut);
    defaults.Flush();
    return stored;
}

std::string TamsoUserDefaultsFile() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    std::string folder;
    // A relative XDG_CONFIG_HOME is ignored, and HOME is used instead.
    if (xdg && xdg[0] == '/') {
        folder = xdg;
    } else {
        const char* home = std::getenv("HOME");
        if (!home || !*home) return "";
        folder = std::string(home) + "/.config";
    }
    return folder + "/TamsoStudio/TamsoStudio.conf";
}
