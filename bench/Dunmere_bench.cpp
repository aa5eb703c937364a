// Dunmere's display step and its window's copy of a frame beside
// single-threaded OpenCV on the same image, and the remote terminal's step
// beside the bare remote call of a document of the same size, through the
// display-server stand-in on loopback; the ratio of each pair is printed
// after the run.
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "DisplayProcessors.h"
#include "Image.h"
#include "PictavoStandIn.h"
#include "RatioReporter.h"
#include "RemoteDisplayProcessors.h"
#include "Windows.h"

using namespace UserInterfaceProcessor;

namespace {

constexpr int kSide = 2048;

std::vector<unsigned char> RandomBytes(size_t n) {
    std::vector<unsigned char> bytes(n);
    std::mt19937 random(3);
    for (unsigned char& b : bytes) b = static_cast<unsigned char>(random());
    return bytes;
}

// The window's copy of a frame: the bitmap's rows turned top-down into the
// toolkit's image, as the flip of an OpenCV matrix.
void BM_FrameToWindow_Zel(benchmark::State& state) {
    const std::vector<unsigned char> bytes = RandomBytes(size_t(kSide) * kSide * 3);
    Graphics2D::Bitmap frame;
    frame.AllocateForOverwrite(kSide, kSide);
    std::copy(bytes.begin(), bytes.end(), frame.Data());
    std::vector<unsigned char> shown(bytes.size());
    for (auto _ : state) {
        TopDownRgb(frame, shown.data());
        benchmark::DoNotOptimize(shown.data());
    }
}
void BM_FrameToWindow_OpenCV(benchmark::State& state) {
    std::vector<unsigned char> bitmap = RandomBytes(size_t(kSide) * kSide * 3);
    cv::Mat in(kSide, kSide, CV_8UC3, bitmap.data()), out;
    for (auto _ : state) {
        cv::flip(in, out, 0);
        benchmark::DoNotOptimize(out.data);
    }
}

// The whole display step of a gray image: draw, hand over (the window
// taking the frame as it would).
void BM_DisplayGray_Zel(benchmark::State& state) {
    Zel::GrayScaleImage gray;
    gray.Allocate(kSide, kSide);
    std::vector<unsigned char> bytes = RandomBytes(size_t(kSide) * kSide);
    std::copy(bytes.begin(), bytes.end(), gray.PixelContainer().Bytes());
    CocoaDisplayThru thru;
    Frame taken;
    for (auto _ : state) {
        thru.ProcessImage(&gray);
        thru.Window()->Slot().Take(taken);
        benchmark::DoNotOptimize(taken->Data());
    }
}
void BM_DisplayGray_OpenCV(benchmark::State& state) {
    std::vector<unsigned char> bytes = RandomBytes(size_t(kSide) * kSide);
    cv::Mat in(kSide, kSide, CV_8UC1, bytes.data()), rgb, out;
    for (auto _ : state) {
        cv::cvtColor(in, rgb, cv::COLOR_GRAY2RGB);
        cv::flip(rgb, out, 0);
        benchmark::DoNotOptimize(out.data);
    }
}

// The remote terminal's whole step on a 640 x 480 RGB image: draw it into
// the bitmap, encode it, call Draw and wait for the reply.
constexpr unsigned kRemoteWidth = 640, kRemoteHeight = 480;

Pictavo::StandIn& Server() {
    static Pictavo::StandIn server;
    static const bool started = [] {
        const bool ok = server.Start();
        gServerPort = server.Port();
        return ok;
    }();
    (void)started;
    return server;
}

Zel::RgbColorImage* RemoteImage() {
    auto* image = new Zel::RgbColorImage;
    image->Allocate(kRemoteWidth, kRemoteHeight);
    const std::vector<unsigned char> bytes = RandomBytes(size_t(kRemoteWidth) * kRemoteHeight * 3);
    std::copy(bytes.begin(), bytes.end(), image->PixelContainer().Bytes());
    return image;
}

void BM_RemoteTerminal_Zel(benchmark::State& state) {
    if (Server().Port() == 0) return state.SkipWithError("no stand-in");
    UiDisplayTerminal terminal;
    if (!terminal.Display()) return state.SkipWithError("no connection");
    std::unique_ptr<Zel::RgbColorImage> source(RemoteImage());
    for (auto _ : state) {
        state.PauseTiming();
        Zel::Image* image = source->Clone(nullptr);
        state.ResumeTiming();
        terminal.Consume(image);
    }
    Server().ClearCalls();
}

// The same Draw call as a finished document: one copy into the channel,
// then the round trip alone.
void BM_RemoteTerminal_RpcRoundTrip(benchmark::State& state) {
    if (Server().Port() == 0) return state.SkipWithError("no stand-in");
    RpcLibrary::Client client;
    RemoteDisplay::RemoteDisplayInterface* display =
        client.AquireRemoteInterface<RemoteDisplay::RemoteDisplayInterface>("localhost", Server().Port(), 5000);
    client.SetRequestTimeOut(5000);
    std::unique_ptr<Zel::RgbColorImage> source(RemoteImage());
    Graphics2D::Bitmap bitmap;
    Zel::DrawIntoBitmap(*source, bitmap);
    std::string inner;
    {
        RpcLibrary::OutputChannel prepared;
        {
            RpcLibrary::MethodEncoder encoder(display->Name(), "Draw", 1, prepared);
            RemoteDisplay::WriteArgument(encoder.Parameter(), 0, bitmap);
        }
        const MemoryLibrary::Buffer* whole = prepared.Buffer();
        const std::string text(static_cast<const char*>(whole->Data()), whole->Size());
        const size_t begin = text.find("\">\n") + 3, end = text.rfind("</Archive>");
        inner = text.substr(begin, end - begin);
    }
    for (auto _ : state) {
        RpcLibrary::OutputChannel call;
        RpcLibrary::InputChannel reply;
        call.Remember(display->Name(), "Draw");
        *call.Stream() << inner;
        try {
            client.RequestRemoteCall(call, reply);
        } catch (const Debug::ErrorReport& report) {
            return state.SkipWithError(report.Text());
        }
    }
    Server().ClearCalls();
}

BENCHMARK(BM_RemoteTerminal_Zel)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RemoteTerminal_RpcRoundTrip)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FrameToWindow_Zel)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FrameToWindow_OpenCV)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DisplayGray_Zel)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DisplayGray_OpenCV)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    cv::setNumThreads(1);
    const ZelBench::Pairs pairs = {{"BM_FrameToWindow_Zel", "BM_FrameToWindow_OpenCV"},
                                   {"BM_DisplayGray_Zel", "BM_DisplayGray_OpenCV"},
                                   {"BM_RemoteTerminal_Zel", "BM_RemoteTerminal_RpcRoundTrip"}};
    return ZelBench::RunWithRatios(argc, argv, pairs,
                                   "ours / OpenCV single-threaded, 2048x2048; remote terminal / bare round trip, "
                                   "640x480 RGB (goal <= 1.2)");
}
