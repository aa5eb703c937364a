/*
 * Formats and parses numbers in the "C" locale whatever locale the calling thread uses, so the
 * decimal point stays '.'. One "C" locale object is created on first use and shared. Formatting
 * switches the thread to it for the call, and parsing passes it to strtod_l. Both fall back to the
 * thread's current locale if it could not be created.
 */
#include "CLocaleText.h"

#include <locale.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace ProcessorShared {

namespace {

locale_t ClassicLocale() {
    // Initialised once on first use and kept for the process; null if newlocale fails.
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}

// Switches the calling thread to the "C" locale for its lifetime.
class ClassicScope {
public:
    ClassicScope() : m_old(ClassicLocale() ? uselocale(ClassicLocale()) : static_cast<locale_t>(nullptr)) {}
    ~ClassicScope() {
        // m_old is null when no switch happened, and then nothing is restored.
        if (m_old) uselocale(m_old);
    }
    ClassicScope(const ClassicScope&) = delete;
    ClassicScope& operator=(const ClassicScope&) = delete;

private:
    locale_t m_old;
};

}  // namespace

std::string FormatC(const char* format, ...) {
    ClassicScope scope;
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    // The sizing pass consumes args, so the copy serves the writing pass; n excludes the
    // terminator, so "%d" with 42 gives 2 and a three-byte buffer.
    const int n = vsnprintf(nullptr, 0, format, args);
    va_end(args);
    std::string text;
    // A negative n (format error) or zero leaves the result empty.
    if (n > 0) {
        std::vector<char> buffer(static_cast<size_t>(n) + 1);
        vsnprintf(buffer.data(), buffer.size(), format, again);
        text.assign(buffer.data(), static_cast<size_t>(n));
    }
    va_end(again);
    return text;
}

double TextToDouble(const std::string& text) { return TextToDouble(text.c_str(), nullptr); }

double TextToDouble(const char* text, const char** end) {
    locale_t c = ClassicLocale();
    char* stop = nullptr;
    const double v = c ? strtod_l(text, &stop, c) : strtod(text, &stop);
    if (end) *end = stop;
    return v;
}

}  // namespace ProcessorShared
