// AltrevoMeasure <width> <height> <sign> <parent process id>
//
// Altrevo's measuring program: makes FFTW's measured plan (FFTW_MEASURE) of
// the in-place two-dimensional complex transform of height rows of width
// values with sign (-1 forward, 1 inverse) on a block of its own, and writes
// the wisdom that makes that plan to standard output. Exit status 0 when the
// wisdom was written whole, 1 when it could not be made, 2 for a wrong
// command line.
//
// Started by Altrevo's planning thread (FftwWrapper.cpp), which kills it on
// a stop. It also ends when that thread ends (the parent death signal), and
// does nothing when its parent is not the process named.
#include <fftw3.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// A whole decimal number within [least, most], nothing else.
bool Number(const char* text, long least, long most, long& value) {
    if (!text || !*text) return false;
    char* end = nullptr;
    errno = 0;
    value = std::strtol(text, &end, 10);
    return errno == 0 && *end == '\0' && value >= least && value <= most;
}

bool WriteAll(const char* text) {
    for (std::size_t done = 0, length = std::strlen(text); done < length;) {
        const ssize_t wrote = write(STDOUT_FILENO, text + done, length - done);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) return false;
        done += std::size_t(wrote);
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    long width = 0, height = 0, sign = 0, parent = 0;
    if (argc != 5 || !Number(argv[1], 1, INT_MAX, width) || !Number(argv[2], 1, INT_MAX, height) ||
        !Number(argv[3], -1, 1, sign) || sign == 0 || !Number(argv[4], 1, INT_MAX, parent) ||
        width > INT_MAX / height) {
        std::fprintf(stderr, "usage: AltrevoMeasure <width> <height> <-1|1> <parent process id>\n");
        return 2;
    }
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != static_cast<pid_t>(parent)) return 1;  // its starter is gone already

    auto* block = static_cast<fftwf_complex*>(fftwf_malloc(sizeof(fftwf_complex) * std::size_t(width * height)));
    if (!block) return 1;
    const int dims[2] = {static_cast<int>(height), static_cast<int>(width)};
    fftwf_plan plan = fftwf_plan_dft(2, dims, block, block, static_cast<int>(sign), FFTW_MEASURE);
    char* wisdom = plan ? fftwf_export_wisdom_to_string() : nullptr;
    const bool written = wisdom && WriteAll(wisdom);
    std::free(wisdom);
    if (plan) fftwf_destroy_plan(plan);
    fftwf_free(block);
    fftwf_cleanup();
    return written ? 0 : 1;
}
