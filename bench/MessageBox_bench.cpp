// The message box with the longest texts its command line carries (128 KiB
// an argument): a word of 131,000 characters, and as many characters of
// short words (an error report).
// - BM_BoxLaidOut: the box made in this process, its text broken into
//   lines and sized; beside BM_PangoWraps, the font engine's own line
//   breaking of the same text at the same width in the same font (a
//   PangoLayout asked its size).
// - BM_HelperShown: the helper program from its start until its box has
//   mapped and then closed when the window manager asked it to (which it
//   does only once it is done laying out); beside the same for a one-line
//   text. The time to the map alone is the counter "mapped_ms".
// Needs an X display (run under xvfb-run). Goal: each text shown in under
// 1 s.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <wx/app.h>
#include <wx/fontutil.h>
#include <wx/frame.h>
#include <wx/init.h>

#include <chrono>
#include <string>
#include <vector>

#include <gtk/gtk.h>

#include "LongTexts.h"
#include "MessageBoxDialog.h"
#include "ProcessLibrary.h"
#include "RatioReporter.h"
// Xlib's names last: they clash with wx's.
#include "MapWatch.h"

namespace {

const char kHeadline[] = "The pipeline stopped: a processor reported an error";

std::string Text(const std::string& kind) {
    if (kind == "Word") return LongTexts::OneWord(LongTexts::kLongestArgument);
    if (kind == "Words") return LongTexts::ErrorReport(20000).substr(0, LongTexts::kLongestArgument);
    return "The folder is not there.";
}

void BM_BoxLaidOut(benchmark::State& state, const std::string& kind) {
    const wxString text = wxString::FromUTF8(Text(kind));
    for (auto _ : state) {
        MessageBoxDialog box(0, "Zel", kHeadline, text);
        benchmark::DoNotOptimize(box.GetBestSize());
    }
}

void BM_PangoWraps(benchmark::State& state, const std::string& kind) {
    const std::string text = Text(kind);
    // The box's own font, in a window's context as the box draws it.
    auto* window = new wxFrame(nullptr, wxID_ANY, "peer");
    const wxFont font = window->GetFont();
    for (auto _ : state) {
        PangoLayout* layout = gtk_widget_create_pango_layout(window->GetHandle(), nullptr);
        pango_layout_set_font_description(layout, font.GetNativeFontInfo()->description);
        pango_layout_set_width(layout, MessageBoxDialog::kTextWidth * PANGO_SCALE);
        pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
        pango_layout_set_text(layout, text.c_str(), static_cast<int>(text.size()));
        int width = 0, height = 0;
        pango_layout_get_pixel_size(layout, &width, &height);
        benchmark::DoNotOptimize(height);
        g_object_unref(layout);
    }
    window->Destroy();
}

// Asks the window to close as a window manager's close button does.
void AskToClose(Display* display, Window window) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &event);
    XFlush(display);
}

void BM_HelperShown(benchmark::State& state, const std::string& kind) {
#ifdef ZEL_MESSAGEBOX_PATH
    ZelBench::MapWatch& watch = ZelBench::MapWatch::Shared();
    Display* display = XOpenDisplay(nullptr);
    const int nothing = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (!watch.IsOpen() || !display || nothing < 0) {
        state.SkipWithError("no X display");
        return;
    }
    const std::string text = Text(kind);
    double mapped = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        int error = 0;
        const pid_t pid = ProcessLibrary::Start({ZEL_MESSAGEBOX_PATH, "0", text, kHeadline}, nothing, error);
        auto shown = start;
        Window window = 0;
        const bool ok = pid > 0 && watch.WaitFirstWindowOf(pid, shown, std::chrono::seconds(120), &window);
        if (ok) AskToClose(display, window);
        int status = 0;
        if (pid > 0 && !ok) kill(pid, SIGKILL);
        if (pid > 0) waitpid(pid, &status, 0);
        const auto closed = std::chrono::steady_clock::now();
        if (!ok || !WIFEXITED(status) || WEXITSTATUS(status) != 1) {
            state.SkipWithError("the box did not show or close");
            break;
        }
        mapped += std::chrono::duration<double, std::milli>(shown - start).count();
        state.SetIterationTime(std::chrono::duration<double>(closed - start).count());
    }
    state.counters["mapped_ms"] = benchmark::Counter(mapped, benchmark::Counter::kAvgIterations);
    close(nothing);
    XCloseDisplay(display);
#else
    state.SkipWithError("built without the GUI");
#endif
}

}  // namespace

BENCHMARK_CAPTURE(BM_BoxLaidOut, Word, std::string("Word"))->Unit(benchmark::kMillisecond)->Iterations(10);
// The font engine takes many seconds over a long word: once is enough.
BENCHMARK_CAPTURE(BM_PangoWraps, Word, std::string("Word"))->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_BoxLaidOut, Words, std::string("Words"))->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK_CAPTURE(BM_PangoWraps, Words, std::string("Words"))->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK_CAPTURE(BM_HelperShown, Word, std::string("Word"))
    ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(BM_HelperShown, Words, std::string("Words"))
    ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(BM_HelperShown, OneLine, std::string("OneLine"))
    ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

int main(int argc, char** argv) {
    // wx and GTK see no benchmark flags.
    int wxArgc = 1;
    char* wxArgv[] = {argv[0], nullptr};
    wxApp::SetInstance(new wxApp);
    if (!wxEntryStart(wxArgc, wxArgv)) {
        std::fprintf(stderr, "no X display\n");
        return 1;
    }
    const int result = ZelBench::RunWithRatios(
        argc, argv,
        {{"BM_BoxLaidOut/Word/iterations:10", "BM_PangoWraps/Word/iterations:1"},
         {"BM_BoxLaidOut/Words/iterations:10", "BM_PangoWraps/Words/iterations:10"},
         {"BM_HelperShown/Word/iterations:5/manual_time", "BM_HelperShown/OneLine/iterations:5/manual_time"},
         {"BM_HelperShown/Words/iterations:5/manual_time", "BM_HelperShown/OneLine/iterations:5/manual_time"}},
        "laid out: ours / the font engine's; shown: a 128 KiB text / one line");
    wxEntryCleanup();
    return result;
}
