/*
 * Builds seven synthetic pictures and a calibration picture, and wraps them in producers that emit
 * a new RgbColorImage on each call. MakeTable runs a per-pixel lambda over each picture in row
 * order and writes a byte table: a 12-byte header (width, height and channel count as
 * little-endian 32-bit values) followed by RGB rows. Info maps each StoredPicture to its size and
 * generator. StoredPictureTable builds every table on its first call and keeps them for the
 * process. NewStoredPictureImage copies a table's pixels, skipping the header, into a freshly
 * allocated image and draws an optional label.
 */
#include "BuiltinProducers.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

namespace Zel {

namespace {

// One pixel value returned by the generator lambdas; MakeTable writes its fields in red, green,
// blue order.
struct Rgb {
    std::uint8_t r, g, b;
};

// Saturates to 0..255 rather than wrapping, so 240 - 70 stays 170, -5 becomes 0 and 300 becomes
// 255.
std::uint8_t Clamp8(int v) { return static_cast<std::uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v)); }

// A small seeded generator, so every build makes the same pictures.
class Noise {
public:
    // Xorshift maps a zero state to zero forever, so a seed of 0 is replaced by 1.
    explicit Noise(std::uint32_t seed) : m_state(seed ? seed : 1u) {}
    std::uint32_t Next() {
        m_state ^= m_state << 13;
        m_state ^= m_state >> 17;
        m_state ^= m_state << 5;
        return m_state;
    }
    // n must be positive. Callers draw once per pixel in MakeTable's visiting order, so reordering
    // the loops or adding a draw changes every noisy picture.
    int Range(int n) { return static_cast<int>(Next() % static_cast<std::uint32_t>(n)); }

private:
    std::uint32_t m_state;
};

// Writes the low byte first, so 128 becomes 80 00 00 00; the caller must leave at + 4 within the
// vector.
void PutLe32(std::vector<std::uint8_t>& t, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) t[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

template <class F>
std::vector<std::uint8_t> MakeTable(std::uint32_t w, std::uint32_t h, F pixel) {
    // The size is computed in size_t. For example, 128 x 128 gives 12 + 49152 = 49164 bytes.
    std::vector<std::uint8_t> t(12 + std::size_t(w) * h * 3);
    PutLe32(t, 0, w);
    PutLe32(t, 4, h);
    PutLe32(t, 8, 3);
    std::uint8_t* p = t.data() + 12;
    // The lambda is called exactly w x h times, row by row from the top-left; seeded pictures
    // depend on this order.
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x, p += 3) {
            const Rgb c = pixel(int(x), int(y));
            p[0] = c.r;
            p[1] = c.g;
            p[2] = c.b;
        }
    return t;
}

double Dist(int x, int y, double cx, double cy) { return std::sqrt((x - cx) * (x - cx) + (y - cy) * (y - cy)); }

// Inclusive, normalised ellipse test: with centre (44, 44) and rx 8, the point (52, 44) gives dx =
// 1 and is inside.
bool InEllipse(int x, int y, double cx, double cy, double rx, double ry) {
    const double dx = (x - cx) / rx, dy = (y - cy) / ry;
    return dx * dx + dy * dy <= 1.0;
}

// Fur around a face: noisy browns, an orange-red nose ridge, blue cheeks, eyes.
std::vector<std::uint8_t> MakeBaboon() {
    Noise noise(0xBAB00Eu);
    return MakeTable(128, 128, [&](int x, int y) -> Rgb {
        // The noise value is drawn before any region test, so every pixel consumes one value
        // whichever branch returns.
        const int n = noise.Range(64);
        if (InEllipse(x, y, 44, 44, 8, 6) || InEllipse(x, y, 84, 44, 8, 6)) return {Clamp8(240 - n), Clamp8(200 - n), 40};
        if (InEllipse(x, y, 44, 44, 3, 3) || InEllipse(x, y, 84, 44, 3, 3)) return {10, 10, 10};
        if (InEllipse(x, y, 64, 78, 9, 40)) return {Clamp8(200 + n / 2), Clamp8(40 + n / 2), 40};
        if (InEllipse(x, y, 40, 86, 16, 26) || InEllipse(x, y, 88, 86, 16, 26))
            return {Clamp8(60 + n), Clamp8(90 + n), Clamp8(170 + n)};
        // The fur shade swings between 50 and 130 around 90 (90 at x = 0, where the sine is 0).
        const int shade = 90 + int(40 * std::sin(x * 0.31) * std::cos(y * 0.27));
        return {Clamp8(shade + n), Clamp8(shade * 3 / 4 + n / 2), Clamp8(shade / 3 + n / 3)};
    });
}

// A face on a soft background: hair, skin, eyes and a mouth.
std::vector<std::uint8_t> MakePortrait() {
    return MakeTable(128, 111, [](int x, int y) -> Rgb {
        const Rgb background = {Clamp8(70 + y), Clamp8(90 + x / 2), Clamp8(140 + x / 4)};
        // Hair is the upper band of the head ellipse (y < 38); it is tested before the face so it
        // covers it.
        if (InEllipse(x, y, 64, 40, 36, 30) && y < 38) return {Clamp8(70 - y / 2), 45, 25};
        if (InEllipse(x, y, 50, 52, 5, 3) || InEllipse(x, y, 78, 52, 5, 3)) return {40, 70, 110};
        if (InEllipse(x, y, 64, 80, 12, 4)) return {190, 60, 70};
        if (InEllipse(x, y, 64, 58, 30, 40)) {
            // Brightness falls off from (56, 50): +30 at that point and 0 at distance 60, then
            // darkens further out.
            const int light = int(30 - Dist(x, y, 56, 50) / 2);
            return {Clamp8(225 + light), Clamp8(180 + light), Clamp8(150 + light)};
        }
        // A band below row 96 outside the face; its blue channel repeats every 16 columns through
        // x & 15.
        if (y > 96 && x > 24 && x < 104) return {50, 60, Clamp8(120 + (x & 15))};
        return background;
    });
}

// A diamond kite in four colours on a sky gradient, with a string and tail.
std::vector<std::uint8_t> MakeKite() {
    return MakeTable(128, 137, [](int x, int y) -> Rgb {
        const int dx = x - 64, dy = y - 52;
        // A diamond with half-width 36 and half-height 48 centred at (64, 52), spanning x 28..100
        // and y 4..100.
        if (std::abs(dx) * 48 + std::abs(dy) * 36 <= 36 * 48) {
            // The cross on dx or dy equal to 0 splits the quadrants: red top-left, yellow
            // top-right, blue bottom-left, green bottom-right.
            if (dx == 0 || dy == 0) return {30, 30, 30};
            if (dx < 0 && dy < 0) return {220, 30, 30};
            if (dx >= 0 && dy < 0) return {250, 210, 20};
            if (dx < 0) return {30, 90, 220};
            return {30, 170, 60};
        }
        // A 3-pixel string following a sine around x = 64 for rows 89..129. It is tested before
        // the tail bows, and the kite test above wins where they overlap.
        if (y > 88 && y < 130 && std::abs(x - 64 - int(8 * std::sin((y - 88) * 0.3))) <= 1) return {240, 240, 240};
        // Tail bows are 3 rows out of every 10, 9 pixels wide, on the same curve as the string.
        if (y > 88 && (y - 88) % 10 < 3 && std::abs(x - 64 - int(8 * std::sin((y - 88) * 0.3))) <= 4)
            return {230, 60, 160};
        return {Clamp8(90 + y / 3), Clamp8(150 + y / 3), 235};
    });
}

// Striped costume, a white face, a red nose and hair tufts.
std::vector<std::uint8_t> MakeClown() {
    return MakeTable(128, 80, [](int x, int y) -> Rgb {
        // The nose is tested first so it sits on top of the face ellipse that contains it.
        if (Dist(x, y, 64, 42) <= 6) return {230, 20, 20};
        if (InEllipse(x, y, 54, 32, 4, 5) || InEllipse(x, y, 74, 32, 4, 5)) return {20, 20, 120};
        if (InEllipse(x, y, 64, 56, 14, 4)) return {200, 30, 50};
        if (InEllipse(x, y, 64, 40, 28, 30)) return {245, 240, 235};
        if (InEllipse(x, y, 30, 22, 18, 14) || InEllipse(x, y, 98, 22, 18, 14)) return {250, 120, 20};
        // Diagonal 12-pixel bands: x + y = 30 gives index 2, yellow.
        static const Rgb stripes[4] = {{200, 40, 160}, {40, 160, 200}, {250, 220, 40}, {60, 200, 80}};
        return stripes[((x + y) / 12) % 4];
    });
}

// Colour bars over a gray ramp, a white grid every 50 pixels and a centre circle.
std::vector<std::uint8_t> MakeTV0() {
    static const Rgb bars[7] = {{192, 192, 192}, {192, 192, 0}, {0, 192, 192}, {0, 192, 0},
                                {192, 0, 192},   {192, 0, 0},   {0, 0, 192}};
    return MakeTable(800, 603, [](int x, int y) -> Rgb {
        // Grid lines at every multiple of 50 are tested first, so they cross the circle and every
        // band.
        if (x % 50 == 0 || y % 50 == 0) return {255, 255, 255};
        const double r = Dist(x, y, 400, 301);
        // A 3-pixel ring of radius 200 to 203 around (400, 301).
        if (r >= 200 && r < 203) return {255, 255, 255};
        // x * 7 / 800 gives 0 to 6 for x from 0 to 799; x = 799 gives 5593 / 800 = 6.
        if (y < 402) return bars[x * 7 / 800];
        if (y < 452) return {Clamp8(x * 255 / 799), Clamp8(x * 255 / 799), Clamp8(x * 255 / 799)};
        if (y < 502) return {Clamp8(x * 255 / 799), 0, Clamp8(255 - x * 255 / 799)};
        // Below row 502, a checker of 10-pixel squares alternates the red channel between 16 and
        // 235.
        return {(x / 10 + y / 10) % 2 ? std::uint8_t(16) : std::uint8_t(235), 16, 16};
    });
}

// A grid on a diagonal gradient with a radial bright spot.
std::vector<std::uint8_t> MakeTV1() {
    return MakeTable(320, 240, [](int x, int y) -> Rgb {
        if (x % 16 == 0 || y % 16 == 0) return {230, 230, 230};
        // The spot is 255 at the centre and clamps to 0 beyond distance 127.5.
        const int spot = Clamp8(255 - int(Dist(x, y, 160, 120) * 2));
        return {Clamp8(x * 255 / 319 / 2 + spot / 2), Clamp8(y * 255 / 239 / 2 + spot / 2), Clamp8((x + y) / 3)};
    });
}

// A checkerboard with colour ramps and concentric rings.
std::vector<std::uint8_t> MakeTV2() {
    Noise noise(0x7E57u);
    return MakeTable(500, 376, [&](int x, int y) -> Rgb {
        // Ring index = distance / 12; even indices 0 to 10 draw rings out to radius 132, odd ones
        // show the 25-pixel checker.
        const int ring = int(Dist(x, y, 250, 188)) / 12;
        const int grain = noise.Range(16);
        if (ring % 2 == 0 && ring < 12) return {Clamp8(ring * 20 + grain), Clamp8(240 - ring * 18), Clamp8(120 + grain)};
        const bool dark = ((x / 25) + (y / 25)) % 2;
        return dark ? Rgb{Clamp8(x / 2), 20, Clamp8(y / 2)} : Rgb{235, Clamp8(200 + grain), Clamp8(255 - x / 2)};
    });
}

struct PictureInfo {
    std::uint32_t width, height;
    std::vector<std::uint8_t> (*make)();
};

const PictureInfo& Info(StoredPicture p) {
    // The order must follow StoredPicture, because the index is the enum value. The sizes must
    // match each generator's MakeTable arguments, since NewStoredPictureImage copies width x
    // height x 3 bytes from the table.
    static const PictureInfo infos[7] = {{128, 128, MakeBaboon}, {128, 111, MakePortrait}, {128, 137, MakeKite},
                                         {128, 80, MakeClown},   {800, 603, MakeTV0},      {320, 240, MakeTV1},
                                         {500, 376, MakeTV2}};
    return infos[static_cast<int>(p)];
}

}  // namespace

// The first call runs all seven generators, including the 800 x 603 one, even if only one picture
// is asked for. The returned pointer stays valid for the process and points at the header; pixels
// start 12 bytes in.
const std::uint8_t* StoredPictureTable(StoredPicture picture) {
    // Built once, on first use; the magic statics make that thread-safe.
    static const std::vector<std::uint8_t> tables[7] = {
        Info(StoredPicture::eBaboon).make(), Info(StoredPicture::ePortrait).make(), Info(StoredPicture::eKite).make(),
        Info(StoredPicture::eClown).make(),  Info(StoredPicture::eTV0).make(),      Info(StoredPicture::eTV1).make(),
        Info(StoredPicture::eTV2).make()};
    return tables[static_cast<int>(picture)].data();
}

std::uint32_t StoredPictureWidth(StoredPicture picture) { return Info(picture).width; }
std::uint32_t StoredPictureHeight(StoredPicture picture) { return Info(picture).height; }

// If AllocateForOverwrite fails, the image is returned without copying pixels or drawing the
// label.
RgbColorImage* NewStoredPictureImage(StoredPicture picture, const char* label) {
    const std::uint32_t w = StoredPictureWidth(picture), h = StoredPictureHeight(picture);
    RgbColorImage* image = new RgbColorImage;
    // The picture fills every pixel.
    if (!image->AllocateForOverwrite(w, h, false)) return image;
    // The image's buffer is the table's pixel layout: red, green, blue per pixel.
    std::memcpy(image->PixelContainer().Bytes(), StoredPictureTable(picture) + 12, std::size_t(w) * h * 3);
    // Drawn after the pixel copy; a null label draws nothing.
    if (label) image->Overlay().DrawText(0, 0, label);
    return image;
}

// Red follows x, green follows y and blue is (x + y) mod 256, so (200, 100) gives blue 44.
RgbColorImage* NewCalibrationImage(std::uint32_t frame) {
    RgbColorImage* image = new RgbColorImage;
    if (!image->AllocateForOverwrite(256, 256, false)) return image;
    std::uint8_t* p = image->PixelContainer().Bytes();
    for (unsigned y = 0; y < 256; ++y)
        for (unsigned x = 0; x < 256; ++x, p += 3) {
            p[0] = static_cast<std::uint8_t>(x);
            p[1] = static_cast<std::uint8_t>(y);
            p[2] = static_cast<std::uint8_t>((x + y) % 256);
        }
    char text[32];
    const int length = std::snprintf(text, sizeof text, ">%u<", frame);
    OverlayOfAnImage& overlay = image->Overlay();
    // The formula centres the text assuming 5 pixels per character: ">7<" has length 3, giving x =
    // (256 - 15) / 2 = 120.
    overlay.DrawText((256 - 5 * length) / 2, 80, text);
    overlay.DrawText(101, 100, "HelloWorld");
    overlay.DrawEllipse(0, 0, 255, 255);
    overlay.DrawRectangle(10, 10, 245, 245);
    overlay.DrawCrossHair(120, 120, 136, 136);
    return image;
}

// ---------------------------------------------------------------- producers

CalibrateImageProducer::CalibrateImageProducer() : m_uFrameCounter(0) {
    Name() = "CalibrateImage";
    OutputPortNumber(0)->SetName("RGB>");
    VisualRepresentation().Setup(this, false);
}

// Post-increment makes the first image show frame 0; the uint32 counter wraps after 2^32 calls.
Image* CalibrateImageProducer::Produce() { return NewCalibrationImage(m_uFrameCounter++); }

// The label pointer is stored, not copied; every caller shown passes a string literal or null.
StoredImageProducer::StoredImageProducer(const char* name, StoredPicture picture, const char* label)
    : m_Picture(picture), m_pLabel(label) {
    Name() = name;
    OutputPortNumber(0)->SetName("RGB>");
    VisualRepresentation().Setup(this, false);
}

Image* StoredImageProducer::Produce() { return NewStoredPictureImage(m_Picture, m_pLabel); }

BaboonImageProducer::BaboonImageProducer() : StoredImageProducer("BaboonImage", StoredPicture::eBaboon, "Baboon") {}
PortraitImageProducer::PortraitImageProducer()
    : StoredImageProducer("PortraitImage", StoredPicture::ePortrait, "Portrait") {}
KiteImageProducer::KiteImageProducer() : StoredImageProducer("KiteImage", StoredPicture::eKite, "Kite") {}
ClownImageProducer::ClownImageProducer() : StoredImageProducer("ClownImage", StoredPicture::eClown, "clown") {}
// The TV producers pass a null label, so their images carry no text.
TV0TestImageProducer::TV0TestImageProducer() : StoredImageProducer("TV0TestImage", StoredPicture::eTV0, nullptr) {}
TV1TestImageProducer::TV1TestImageProducer() : StoredImageProducer("TV1TestImage", StoredPicture::eTV1, nullptr) {}
TV2TestImageProducer::TV2TestImageProducer() : StoredImageProducer("TV2TestImage", StoredPicture::eTV2, nullptr) {}

TestImageProducer::TestImageProducer() : m_uFrameCounter(0) {
    Name() = "TestImageProducer";
    Create(0, 4, true);
    // The four names cover ports 0 to 3, set up by the Create call above.
    OutputPortNumber(0)->SetName("Calibrate-RGB");
    OutputPortNumber(1)->SetName("Kite-RGB");
    OutputPortNumber(2)->SetName("Baboon-RGB");
    OutputPortNumber(3)->SetName("Clown-RGB");
}

bool TestImageProducer::ProcessCode() {
    // Each step builds four separate images. This counter is separate from
    // CalibrateImageProducer's and advances once per step.
    OutputPortNumber(0)->Push(NewCalibrationImage(m_uFrameCounter++));
    OutputPortNumber(1)->Push(NewStoredPictureImage(StoredPicture::eKite, "Kite"));
    OutputPortNumber(2)->Push(NewStoredPictureImage(StoredPicture::eBaboon, "Baboon"));
    OutputPortNumber(3)->Push(NewStoredPictureImage(StoredPicture::eClown, "clown"));
    return true;
}

}  // namespace Zel
