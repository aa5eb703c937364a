// zel-test-labels: threads
// The codec helper as the core uses it: hostile picture files and file
// names, named pipes, saves that fail halfway and the codecs' warnings.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include "CapturingOutput.h"
#include "Eventually.h"
#include "Executable.h"
#include "Image.h"
#include "HelperInUse.h"
#include "ImageFileIo.h"
#include "TemporaryHome.h"

using Zel::ImageFileIo;
using Zel::RgbColorImage;

// Under AddressSanitizer no single allocation may pass 256 MB here: a
// picture whose header is refused must be refused before it is decoded.
extern "C" const char* __asan_default_options() { return "max_allocation_size_mb=256"; }

namespace {

// Each value becomes one char through the cast, so only its low eight bits are kept; the helpers
// below build every header of the hostile files from these.
std::string Bytes(std::initializer_list<int> values) {
    std::string s;
    for (int v : values) s += static_cast<char>(v);
    return s;
}

// Big32 writes the most significant byte first and Little32 the least significant first; for
// example, 70 becomes 00 00 00 46 and 46 00 00 00.
std::string Big32(unsigned v) { return Bytes({int(v >> 24) & 255, int(v >> 16) & 255, int(v >> 8) & 255, int(v) & 255}); }
std::string Little32(unsigned v) { return Bytes({int(v) & 255, int(v >> 8) & 255, int(v >> 16) & 255, int(v >> 24) & 255}); }

// A baseline JPEG header claiming width x height, padded to 4 KB.
std::string JpegClaiming(unsigned width, unsigned height) {
    // The APP0 length of 16 counts its own two bytes, the four of "JFIF" and the ten zero bytes
    // that follow.
    std::string s = Bytes({0xFF, 0xD8, 0xFF, 0xE0, 0, 16}) + "JFIF" + std::string(10, '\0');
    // The frame header stores height and then width as two big-endian bytes each, so only claims
    // up to 65535 come through as given; for 30000 the bytes are 117 and 48. Three components
    // follow, each with sampling 0x11 and table 0.
    s += Bytes({0xFF, 0xC0, 0, 17, 8, int(height >> 8), int(height & 255), int(width >> 8), int(width & 255), 3,
                1, 0x11, 0, 2, 0x11, 0, 3, 0x11, 0});
    // A scan header for the same three components, followed by filler bytes up to 4096 and an end
    // marker, so the reader meets the claimed size before any real data.
    s += Bytes({0xFF, 0xDA, 0, 12, 3, 1, 0, 2, 0x11, 3, 0x11, 0, 63, 0});
    s.resize(4096, '\x55');
    return s + Bytes({0xFF, 0xD9});
}

// Eight signature bytes, then an IHDR chunk of length 13 with the two claims, bit depth 8 and
// colour type 2, a CRC field of 0 and 64 zero bytes; cutting this to 18 bytes ends it two bytes
// into the width.
std::string PngClaiming(unsigned width, unsigned height) {
    return std::string("\x89PNG\r\n\x1A\n", 8) + Big32(13) + "IHDR" + Big32(width) + Big32(height) +
           Bytes({8, 2, 0, 0, 0}) + Big32(0) + std::string(64, '\0');
}

// The lengths add up to the file size it names: 2 + 6 × 4 + 4 + 40 = 70, and pixels are said to
// start at 54, after the 14-byte file header and the 40-byte info header. A height of 0x80000000
// read as a signed 32-bit value is -2^31.
std::string BmpClaiming(unsigned width, unsigned height) {
    return "BM" + Little32(70) + Little32(0) + Little32(54) + Little32(40) + Little32(width) + Little32(height) +
           Bytes({1, 0, 24, 0}) + std::string(40, '\0');
}

// The directory itself always sits at byte 8, right after the header, so any offset other than 8
// points elsewhere, such as past the end of the file. Its two entries give width (tag 256) and
// height (tag 257) as LONG values; cutting the string to 20 bytes leaves the count and only the
// first entry.
std::string TiffWith(unsigned offset, unsigned short entries, unsigned width, unsigned height) {
    std::string s = "II*" + std::string(1, '\0') + Little32(offset);
    s += Bytes({entries & 255, entries >> 8});
    s += Bytes({0, 1, 4, 0}) + Little32(1) + Little32(width);   // 256 LONG
    s += Bytes({1, 1, 4, 0}) + Little32(1) + Little32(height);  // 257 LONG
    return s + std::string(16, '\0');
}

// A linear congruential generator with a fixed seed, so every call with the same size gives the
// same pixels; bits 16 to 23 of the state become each byte. Noise hardly compresses, so files
// saved from it stay large: 64 × 64 × 3 is already 12288 raw bytes.
std::unique_ptr<RgbColorImage> Noise(unsigned width, unsigned height) {
    std::unique_ptr<RgbColorImage> image(new RgbColorImage);
    EXPECT_TRUE(image->Allocate(width, height));
    unsigned char* p = image->PixelContainer().Bytes();
    unsigned state = 12345;
    for (unsigned i = 0; i < width * height * 3; ++i) {
        state = state * 1103515245u + 12345u;
        p[i] = static_cast<unsigned char>(state >> 16);
    }
    return image;
}

using Pictures = ZelTest::HelperInUse;
using ZelTest::HelperPath;

TEST_F(Pictures, EveryFormatOfTheCodecsIsSizedAndRead) {
    cv::Mat bgr(120, 200, CV_8UC3);
    cv::randu(bgr, 0, 255);
    // Besides 8-bit colour, the cases cover a single channel, 16 bits per channel and 32-bit
    // floats in [0, 1), so the reader must turn each of them into an RGB picture of the same 200 x
    // 120.
    cv::Mat gray(120, 200, CV_8UC1), wide(120, 200, CV_16UC3), real(120, 200, CV_32FC3);
    cv::randu(gray, 0, 255);
    cv::randu(wide, 0, 65535);
    cv::randu(real, 0, 1);
    struct Case {
        const char* extension;
        const cv::Mat* picture;
        std::vector<int> options;
    };
    // The options select a progressive JPEG, a plain-text PPM and, through a WebP quality above
    // 100, OpenCV's lossless WebP.
    const Case cases[] = {
        {".bmp", &bgr, {}}, {".jpg", &bgr, {}}, {".jpg", &gray, {cv::IMWRITE_JPEG_PROGRESSIVE, 1}},
        {".png", &bgr, {}}, {".png", &wide, {}}, {".tif", &bgr, {}}, {".tif", &wide, {}},
        {".ppm", &bgr, {}}, {".pgm", &gray, {}}, {".pbm", &gray, {}}, {".ppm", &bgr, {cv::IMWRITE_PXM_BINARY, 0}},
        {".pam", &bgr, {}}, {".pfm", &real, {}}, {".sr", &bgr, {}}, {".webp", &bgr, {}},
        {".webp", &bgr, {cv::IMWRITE_WEBP_QUALITY, 101}}, {".hdr", &real, {}}, {".jp2", &bgr, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.extension) + " of type " + std::to_string(c.picture->type()));
        std::vector<unsigned char> bytes;
        // ASSERT ends the whole test at the first format this OpenCV build cannot encode, so later
        // cases are not tried.
        ASSERT_TRUE(cv::imencode(c.extension, *c.picture, bytes, c.options));
        const std::string path = folder.File(std::string("picture") + c.extension);
        ZelTest::WriteFile(path, std::string(bytes.begin(), bytes.end()));
        // Cleared before each read, so a failure prints only the trace of this read.
        capture.Clear();
        std::unique_ptr<RgbColorImage> image(ImageFileIo::ReadImage(path.c_str()));
        ASSERT_NE(image, nullptr) << capture.Text();
        EXPECT_EQ(image->Width(), 200u);
        EXPECT_EQ(image->Height(), 120u);
    }
}

TEST_F(Pictures, HostileFilesAreRefusedWithAReason) {
    struct Case {
        const char* name;
        std::string bytes;
        const char* trace;
    };
    // Claims too large, zero or overflowing must be refused with a trace naming the claimed size;
    // broken structure, such as lengths past the end or a missing height, gives the generic
    // reason.
    const Case cases[] = {
        {"JPEG claiming 30000 x 30000", JpegClaiming(30000, 30000), "the JPEG picture claims 30000 x 30000 pixels"},
        {"JPEG of height 0", JpegClaiming(20, 0), "the JPEG picture claims 20 x 0 pixels"},
        {"JPEG without a frame", Bytes({0xFF, 0xD8, 0xFF, 0xDA, 0, 2, 0xFF, 0xD9}), "not a picture of a known format"},
        {"JPEG segment past the end", Bytes({0xFF, 0xD8, 0xFF, 0xE1, 0xFF, 0xF0, 1}), "not a picture of a known format"},
        {"PNG claiming 2^31 x 2^31", PngClaiming(0x80000000u, 0x80000000u), "the PNG picture claims 2147483648 x 2147483648"},
        {"PNG cut in its header", PngClaiming(4, 4).substr(0, 18), "not a picture of a known format"},
        {"BMP of height -2^31", BmpClaiming(16, 0x80000000u), "the BMP picture claims 16 x 2147483648"},
        {"BMP cut in its header", "BM" + Little32(70), "not a picture of a known format"},
        {"TIFF directory past the end", TiffWith(0x7FFFFFF0u, 2, 8, 8), "not a picture of a known format"},
        {"TIFF with more entries than bytes", TiffWith(8, 0xFFFF, 8, 8).substr(0, 20), "not a picture of a known format"},
        {"TIFF claiming 4 x 10^9 rows", TiffWith(8, 2, 8, 4000000000u), "the TIFF picture claims 8 x 4000000000"},
        {"PPM with a 13-digit width", "P6\n1234567890123 1\n255\n", "not a picture of a known format"},
        {"PPM claiming 100000 x 100000", "P6\n# comment\n100000 100000\n255\n", "the PNM picture claims 100000 x 100000"},
        {"PAM without height", "P7\nWIDTH 4\nDEPTH 3\nENDHDR\n", "not a picture of a known format"},
        {"Sun raster of 2^32-1 x 2^32-1", Bytes({0x59, 0xA6, 0x6A, 0x95}) + Big32(0xFFFFFFFFu) + Big32(0xFFFFFFFFu) + Big32(24),
         "the Sun raster picture claims 4294967295 x 4294967295"},
        {"HDR claiming 100000 x 100000", "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 100000 +X 100000\n",
         "the HDR picture claims 100000 x 100000"},
        {"JPEG 2000 box longer than the file", std::string("\0\0\0\x0CjP  \r\n\x87\n", 12) + Big32(0x7FFFFFFF) + "jp2h",
         "not a picture of a known format"},
        {"JPEG 2000 codestream with its origin past its end",
         Bytes({0xFF, 0x4F, 0xFF, 0x51, 0, 41, 0, 0}) + Big32(10) + Big32(10) + Big32(20) + Big32(0),
         "not a picture of a known format"},
        {"empty", "", "not a picture of a known format"},
        {"text", "hello, picture reader", "not a picture of a known format"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder.File("hostile");
        // Every case reuses one path; each write replaces the file left by the case before.
        ZelTest::WriteFile(path, c.bytes);
        capture.Clear();
        std::unique_ptr<RgbColorImage> image(ImageFileIo::ReadImage(path.c_str()));
        EXPECT_EQ(image, nullptr);
        EXPECT_TRUE(capture.Contains(c.trace)) << capture.Text();
    }
    // Files that are no files.
    mkdir(folder.File("folder").c_str(), 0700);
    // A folder, a device that never ends and a path with no file: for these only the named path is
    // checked in the trace, not the reason.
    for (const std::string& path : {folder.File("folder"), std::string("/dev/zero"), folder.File("missing")}) {
        capture.Clear();
        EXPECT_EQ(ImageFileIo::ReadImage(path.c_str()), nullptr) << path;
        EXPECT_TRUE(capture.Contains("Morvane ReadImageFromFile(" + path + ")")) << capture.Text();
    }
}

// Opening a FIFO for reading blocks until a writer opens it, so a reader that opened the path
// without checking its type would never return.
TEST_F(Pictures, ANamedPipeIsRefusedWithoutWaiting) {
    const std::string pipe = folder.File("pipe.png");
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    std::atomic<bool> done{false};
    std::thread reading([&] {
        delete ImageFileIo::ReadImage(pipe.c_str());
        done = true;
    });
    EXPECT_TRUE(ZelTest::Eventually([&] { return done.load(); }, 3000));
    // A blocked reader counts as a reader, so this nonblocking open for writing succeeds, lets the
    // reader's open return, and the close gives it end of file; without it the join could hang.
    if (!done) close(open(pipe.c_str(), O_WRONLY | O_NONBLOCK));  // lets a waiting reader go
    reading.join();
    EXPECT_TRUE(capture.Contains("Morvane ReadImageFromFile(" + pipe + ") not a regular file")) << capture.Text();
}

// A little-endian 2 x 2 RGB TIFF, uncompressed, with a tag of no known
// meaning (65000), which libtiff warns about.
std::string TiffWithAnUnknownTag() {
    // Each directory entry is 12 bytes: tag, type, a count of 1 and the value. A SHORT (type 3)
    // sits in the first two bytes of the four-byte value field.
    auto entry = [](int tag, int type, unsigned value) {
        return Bytes({tag & 255, tag >> 8, type, 0}) + Little32(1) +
               (type == 3 ? Bytes({int(value & 255), int(value >> 8), 0, 0}) : Little32(value));
    };
    // The pixels start right after the directory: an 8-byte header, a 2-byte count, ten 12-byte
    // entries and a 4-byte next-directory offset make 134.
    const unsigned pixels = 8 + 2 + 10 * 12 + 4;
    std::string s = "II*" + std::string(1, '\0') + Little32(8) + Bytes({10, 0});
    // The tags come in ascending order: width and height 2, 8 bits per sample, no compression,
    // RGB, strip offset, 3 samples, 2 rows per strip and 12 strip bytes (2 × 2 × 3), then the
    // unknown 65000.
    s += entry(256, 3, 2) + entry(257, 3, 2) + entry(258, 3, 8) + entry(259, 3, 1) + entry(262, 3, 2) +
         entry(273, 4, pixels) + entry(277, 3, 3) + entry(278, 3, 2) + entry(279, 4, 12) + entry(65000, 3, 7);
    // A next-directory offset of 0 ends the chain; the 12 bytes of 0x40 are the pixels.
    return s + Little32(0) + std::string(12, '\x40');
}

// The helper leaves standard error alone: what a codec prints there stays
// there, and what comes through libtiff's handler goes to the trace. A
// picture that cannot be decoded is named in the trace either way.
TEST_F(Pictures, TheCodecsWarningsStayOnStandardErrorOrComeThroughTheirHandler) {
    std::unique_ptr<RgbColorImage> image = Noise(64, 64);
    const std::string whole = folder.File("whole.png");
    ASSERT_TRUE(ImageFileIo::WriteImage(whole.c_str(), image.get(), 2));
    struct Case {
        const char* name;
        std::string bytes;
        bool read;
        const char* onStandardError;  // and not in the trace
        const char* inTrace;          // after "Morvane ReadImageFromFile(<path>)", and not on standard error
    };
    const Case cases[] = {
        {"PNG cut short", ZelTest::ReadFile(whole).substr(0, 2000), false, "libpng error: ",
         " the PNG picture cannot be decoded"},
        {"TIFF with an unknown tag", TiffWithAnUnknownTag(), true, nullptr,
         ": TIFFReadDirectory: Unknown field with tag 65000 (0xfde8) encountered"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder.File("picture");
        ZelTest::WriteFile(path, c.bytes);
        capture.Clear();
        // Google Test points descriptor 2 at a temporary file until GetCapturedStderr returns what
        // was written there, so both channels can be checked for each case.
        testing::internal::CaptureStderr();
        std::unique_ptr<RgbColorImage> back(ImageFileIo::ReadImage(path.c_str()));
        const std::string standardError = testing::internal::GetCapturedStderr();
        EXPECT_EQ(back != nullptr, c.read) << capture.Text();
        const std::string line = "Trace -> Morvane ReadImageFromFile(" + path + ")" + c.inTrace + "\n";
        EXPECT_TRUE(capture.Contains(line)) << capture.Text();
        // The reason the helper traces must not also be printed on standard error.
        EXPECT_EQ(standardError.find(c.inTrace), std::string::npos) << standardError;
        if (c.onStandardError) {
            EXPECT_NE(standardError.find(c.onStandardError), std::string::npos) << standardError;
            EXPECT_FALSE(capture.Contains(c.onStandardError)) << capture.Text();
        }
    }
}

// A file name is text from outside: a line end in it must not start a trace
// line of its own, whichever of the helper's lines names it.
TEST_F(Pictures, AFileNameCannotForgeATraceLine) {
    const std::string name = "picture\nTrace -> forged";
    // The line end is shown as a backslash and n, so it can never end the trace line.
    const std::string shown = folder.Path() + "/picture\\nTrace -> forged";
    std::unique_ptr<RgbColorImage> image = Noise(64, 64);
    const std::string whole = folder.File("whole.png");
    ASSERT_TRUE(ImageFileIo::WriteImage(whole.c_str(), image.get(), 2));
    struct Case {
        const char* name;
        std::string bytes;  // none: no file
        const char* line;   // after "Morvane ReadImageFromFile(<shown>)"
    };
    const Case cases[] = {
        {"missing", "", " cannot open"},
        {"not a picture", "hello, picture reader", " not a picture of a known format"},
        {"PNG cut short", ZelTest::ReadFile(whole).substr(0, 2000), " the PNG picture cannot be decoded"},
        {"TIFF with an unknown tag", TiffWithAnUnknownTag(), ": TIFFReadDirectory: Unknown field"},
    };
    const std::string path = folder.File(name);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Fails harmlessly when no file is there; clearing the path first is what lets the case
        // with no bytes find no file at all.
        unlink(path.c_str());
        if (!c.bytes.empty()) ZelTest::WriteFile(path, c.bytes);
        capture.Clear();
        // Standard error is captured and dropped here only to keep the codecs' messages out of the
        // test's output.
        testing::internal::CaptureStderr();
        delete ImageFileIo::ReadImage(path.c_str());
        testing::internal::GetCapturedStderr();
        EXPECT_TRUE(capture.Contains("Trace -> Morvane ReadImageFromFile(" + shown + ")" + c.line)) << capture.Text();
        // The leading line end lets the count also find a forged line at the very start of the
        // capture.
        EXPECT_EQ(ZelTest::Count("\n" + capture.Text(), "\nTrace -> forged"), 0u) << capture.Text();
    }
    capture.Clear();
    // The folder does not exist, so the save fails and its trace names the path, followed by the
    // format.
    const std::string unwritable = folder.File("missing folder/" + name);
    EXPECT_FALSE(ImageFileIo::WriteImage(unwritable.c_str(), image.get(), 2));
    EXPECT_TRUE(capture.Contains("Trace -> Morvane WriteImageToFile(" + folder.Path() +
                                 "/missing folder/picture\\nTrace -> forged, 2) "))
        << capture.Text();
    EXPECT_EQ(ZelTest::Count("\n" + capture.Text(), "\nTrace -> forged"), 0u) << capture.Text();
}

// The editor's sink writes every line to standard error too. Lines another
// thread writes while a picture is decoded must come out there as they are,
// each on its own, not caught with the codecs' warnings and glued behind the
// helper's "Morvane ReadImageFromFile(...): ".
TEST_F(Pictures, AnotherThreadsLinesAreNotCaughtWithTheCodecsWarnings) {
    // Like the editor's sink, every line goes both to the capture and to descriptor 2, so a helper
    // that gathered standard error during a decode would also gather this thread's lines.
    struct StandardErrorToo : ZelTest::CapturingOutput {
        void PrintString(const char* text) override {
            CapturingOutput::PrintString(text);
            if (write(STDERR_FILENO, text, strlen(text)) < 0) ADD_FAILURE() << "standard error";
        }
    } sink;
    // Cut near its end, so each read decodes for a while before it fails.
    std::unique_ptr<RgbColorImage> image = Noise(600, 600);
    const std::string whole = folder.File("whole.png");
    ASSERT_TRUE(ImageFileIo::WriteImage(whole.c_str(), image.get(), 2));
    const std::string cut = folder.File("cut.png");
    const std::string bytes = ZelTest::ReadFile(whole);
    // Dropping the last 1000 bytes lets libpng decode most of the data before it fails.
    ZelTest::WriteFile(cut, bytes.substr(0, bytes.size() - 1000));

    Debug::Output* previous = Debug::GetOutput();
    Debug::SetOutput(&sink);
    // Capture starts before the other thread does, and the thread is joined before the capture is
    // read, so each of its lines lands inside the capture.
    testing::internal::CaptureStderr();
    std::atomic<bool> done{false};
    int written = 0;
    std::thread other([&] {
        while (!done) {
            Debug::Trace("another thread's line %d", written++);
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    // Each of the 20 reads fails, and each should leave exactly one helper line in the sink.
    for (int i = 0; i < 20; ++i) delete ImageFileIo::ReadImage(cut.c_str());
    done = true;
    other.join();
    const std::string standardError = testing::internal::GetCapturedStderr();
    Debug::SetOutput(previous);

    std::istringstream lines(sink.Text());
    int helperLines = 0, glued = 0;
    std::string example;
    // A helper line that also holds "another thread" shows that a line written by the other thread
    // was glued into it.
    for (std::string line; std::getline(lines, line);) {
        if (line.find("Morvane ReadImageFromFile(") == std::string::npos) continue;
        ++helperLines;
        if (line.find("another thread") == std::string::npos) continue;
        ++glued;
        example = line;
    }
    EXPECT_EQ(glued, 0) << example;
    EXPECT_EQ(helperLines, 20);
    // Each traced line reaches standard error once, and none behind a ": ".
    EXPECT_EQ(ZelTest::Count(standardError, "Trace -> another thread's line "), static_cast<size_t>(written));
    EXPECT_EQ(ZelTest::Count(standardError, ": Trace -> another thread"), 0u);
}

TEST_F(Pictures, ASaveReplacesTheFileOrLeavesItAsItWas) {
    std::unique_ptr<RgbColorImage> image = Noise(64, 64);  // every format needs more than 4 KB
    std::vector<std::string> targets;
    for (int format = 0; format < 6; ++format) {
        targets.push_back(folder.File("picture" + std::to_string(format)));
        ZelTest::WriteFile(targets.back(), "the old picture " + std::to_string(format));
        chmod(targets.back().c_str(), 0640);
    }
    // A child whose writes fail after 4 KB saves in every format.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Ignoring SIGXFSZ makes a write past the limit fail with an error instead of killing the
        // child.
        signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{4096, 4096};
        setrlimit(RLIMIT_FSIZE, &limit);
        int succeeded = 0;
        for (int format = 0; format < 6; ++format)
            if (ImageFileIo::WriteImage(targets[format].c_str(), image.get(), format)) succeeded |= 1 << format;
        // _exit leaves the child without running the handlers and test teardown it shares with the
        // parent.
        _exit(succeeded);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "formats reported as saved, as bits";
    // Every failed save must leave the old text and nothing else in its target.
    for (int format = 0; format < 6; ++format)
        EXPECT_EQ(ZelTest::ReadFile(targets[format]), "the old picture " + std::to_string(format)) << format;

    // Without the limit the same saves replace the files, keeping their
    // mode; a symbolic link stays a link to its file.
    const std::string link = folder.File("link");
    ASSERT_EQ(symlink(targets[2].c_str(), link.c_str()), 0);
    for (int format = 0; format < 6; ++format) {
        SCOPED_TRACE(format);
        // Format 2 is saved through the link, so the save must write to the file the link names.
        const std::string& path = format == 2 ? link : targets[format];
        ASSERT_TRUE(ImageFileIo::WriteImage(path.c_str(), image.get(), format));
        std::unique_ptr<RgbColorImage> back(ImageFileIo::ReadImage(path.c_str()));
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->Width(), 64u);
        struct stat st;
        // stat follows the link, so for format 2 this checks the target's mode, which must still
        // be 0640.
        ASSERT_EQ(stat(targets[format].c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0640u);
    }
    struct stat st;
    // lstat does not follow the link: a save that replaced the link with a plain file would fail
    // here.
    ASSERT_EQ(lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    // Nothing is left beside the targets.
    int entries = 0;
    // Names starting with a dot, such as the folder's own entries, are not counted.
    if (DIR* dir = opendir(folder.Path().c_str())) {
        while (dirent* e = readdir(dir)) entries += e->d_name[0] != '.';
        closedir(dir);
    }
    EXPECT_EQ(entries, 7);  // six pictures and the link
}

}  // namespace
