// What every image kind shows, checked pixel by pixel against a plain
// reference of the display rules, over widths that leave loop tails, with
// and without overlay marks; the order in which a picture's memory is
// written; and what a painter's reused picture shows.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <type_traits>
#include <vector>

#include "Image.h"
#include "ProcessorPainter.h"

namespace {

using Rgb = std::vector<unsigned char>;  // display rows from the top, 3 bytes a pixel
const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

// The display rows of a bitmap drawn for image, top row first.
Rgb TopDown(const Graphics2D::Bitmap& bitmap) {
    Rgb rows;
    const std::size_t row = std::size_t(bitmap.Width()) * 3;
    for (unsigned int y = bitmap.Height(); y-- > 0;)
        rows.insert(rows.end(), bitmap.Data() + y * row, bitmap.Data() + (y + 1) * row);
    return rows;
}

// Draw into a bitmap of the image's size whose block holds other bytes.
Rgb Drawn(Zel::Image& image) {
    Graphics2D::Bitmap bitmap;
    bitmap.Allocate(int(image.Width()), int(image.Height()));
    std::fill(bitmap.Data(), bitmap.Data() + bitmap.ByteSize(), 0xAB);
    Zel::DisplayBuffer buffer(&bitmap);
    image.Draw(buffer);
    return TopDown(bitmap);
}

// ---------------------------------------------------------------- reference

// Scale of value - min into 0..255, single precision; 0 when the range is
// empty, zero or not finite.
float Scale(double mn, double mx) {
    const float range = float(mx - mn);
    if (!(range > 0.0f) || !std::isfinite(range)) return 0.0f;
    const float scale = 255.0f / range;
    return std::isfinite(scale) ? scale : 0.0f;
}

// trunc of a scaled offset, low 8 bits; NaN and negatives give 0.
unsigned int LowByte(float t) {
    int s = 0;
    if (t >= 0.0f) s = t < 65536.0f ? int(t) : 65535;
    return unsigned(s) & 0xFF;
}

// Smallest and largest of the values that are not NaN; both 0 when none.
template <typename T>
void Bounds(const std::vector<T>& v, double& mn, double& mx) {
    bool any = false;
    for (T x : v) {
        if (x != x) continue;
        if (!any || x < mn) mn = double(x);
        if (!any || x > mx) mx = double(x);
        any = true;
    }
    if (!any) mn = mx = 0.0;
}

// What image shows, pixel by pixel: colourOf(x, y) unless the overlay,
// when it has the image's width, marks (x, y).
Rgb Reference(Zel::Image& image, const std::function<Graphics2D::Color(unsigned int, unsigned int)>& colourOf) {
    Rgb rows;
    Zel::OverlayOfAnImage& overlay = image.Overlay();
    const bool covers = unsigned(overlay.Width()) == image.Width();
    for (unsigned int y = 0; y < image.Height(); ++y)
        for (unsigned int x = 0; x < image.Width(); ++x) {
            const bool marked = covers && int(y) < overlay.Height() && overlay.GetPixel(int(x), int(y));
            Graphics2D::Color c = marked ? overlay.DrawingColor() : colourOf(x, y);
            rows.insert(rows.end(), {c.Red(), c.Green(), c.Blue()});
        }
    return rows;
}

Rgb ReferenceOf(Zel::GrayScaleImage& image) {
    const unsigned char* p = image.PixelContainer().Bytes();
    return Reference(image, [&](unsigned int x, unsigned int y) {
        const unsigned char g = 255 - p[y * image.Width() + x];
        return Graphics2D::Color(g, g, g);
    });
}

Rgb ReferenceOf(Zel::BinaryImage& image) {
    const unsigned char* p = image.PixelContainer().Bytes();
    return Reference(image, [&](unsigned int x, unsigned int y) {
        const unsigned char g = p[y * image.Width() + x] ? 0 : 255;
        return Graphics2D::Color(g, g, g);
    });
}

Rgb ReferenceOf(Zel::RgbColorImage& image) {
    const unsigned char* p = image.PixelContainer().Bytes();
    return Reference(image, [&](unsigned int x, unsigned int y) {
        const unsigned char* s = p + (y * image.Width() + x) * 3;
        return Graphics2D::Color(s[0], s[1], s[2]);
    });
}

Rgb ReferenceOf(Zel::IntegerImage& image) {
    const int* p = image.PixelContainer().Ints();
    const std::vector<int> values(p, p + image.LinearSize());
    double mn = 0, mx = 0;
    Bounds(values, mn, mx);
    const float scale = Scale(mn, mx);
    return Reference(image, [&](unsigned int x, unsigned int y) {
        const float t = float(std::int64_t(p[y * image.Width() + x]) - std::int64_t(mn)) * scale;
        return Graphics2D::Color(0, 0, static_cast<unsigned char>(255 - LowByte(t)));
    });
}

Rgb ReferenceOf(Zel::RealImage& image) {
    const float* p = image.PixelContainer().Reals();
    const std::vector<float> values(p, p + image.LinearSize());
    double mn = 0, mx = 0;
    Bounds(values, mn, mx);
    const float scale = Scale(mn, mx);
    return Reference(image, [&](unsigned int x, unsigned int y) {
        if (scale == 0.0f) return Graphics2D::Color(0, 255, 0);
        const float t = (p[y * image.Width() + x] - float(mn)) * scale;
        return Graphics2D::Color(0, static_cast<unsigned char>(255 - LowByte(t)), 0);
    });
}

Rgb ReferenceOf(Zel::ComplexImage& image) {
    const float* p = image.PixelContainer().Reals();
    std::vector<float> m(image.LinearSize());
    for (std::size_t k = 0; k < m.size(); ++k) {
        const float ss = p[2 * k] * p[2 * k] + p[2 * k + 1] * p[2 * k + 1];
        m[k] = float(std::log10(std::sqrt(double(ss)) + 0.1));
    }
    double mn = 0, mx = 0;
    Bounds(m, mn, mx);
    const float scale = Scale(mn, mx);
    const unsigned int w = image.Width(), h = image.Height();
    return Reference(image, [&](unsigned int x, unsigned int y) {
        const unsigned int sx = x < w / 2 ? x + w / 2 : x - w / 2, sy = y < h / 2 ? y + h / 2 : y - h / 2;
        const float t = (m[sy * w + sx] - float(mn)) * scale;
        const unsigned char c = scale != 0.0f ? static_cast<unsigned char>(LowByte(t)) : 0;
        return Graphics2D::Color(0, c, c);
    });
}

// ---------------------------------------------------------------- cases

// Widths around the vector lengths the loops may use, and beyond.
const unsigned int kWidths[] = {1, 2, 3, 5, 7, 15, 16, 17, 31, 32, 33, 63, 64, 65, 97, 130};

enum class Marks { None, ClearPlane, Sparse, Dense, Rows, OtherWidth };
const Marks kMarks[] = {Marks::None, Marks::ClearPlane, Marks::Sparse, Marks::Dense, Marks::Rows, Marks::OtherWidth};

std::string NameOf(Marks marks) {
    const char* names[] = {"no plane", "clear plane", "sparse", "dense", "whole rows", "overlay of another width"};
    return names[int(marks)];
}

// Marks the overlay as the case says; some cases change the drawing colour.
void Mark(Zel::Image& image, Marks marks, std::mt19937& random) {
    Zel::OverlayOfAnImage& overlay = image.Overlay();
    const int w = int(image.Width()), h = int(image.Height());
    switch (marks) {
        case Marks::None:
            return;
        case Marks::ClearPlane:
            overlay.Data();
            return;
        case Marks::Sparse:
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    if (random() % 13 == 0) overlay.DrawPixel(x, y);
            overlay.DrawPixel(w - 1, h - 1);  // the last pixel of the last row
            return;
        case Marks::Dense:
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    if (random() % 4 != 0) overlay.DrawPixel(x, y);
            overlay.SetDrawingColor(Graphics2D::Color(200, 17, 99));
            return;
        case Marks::Rows:
            for (int y = 0; y < h; y += 2) overlay.DrawHorizontalLine(y, 0, w - 1);
            overlay.SetDrawingColor(Graphics2D::Color(1, 2, 3));
            return;
        case Marks::OtherWidth: {
            Zel::OverlayOfAnImage other;
            other.Create(w + 1, h);
            for (int y = 0; y < h; ++y) other.DrawHorizontalLine(y, 0, w);
            overlay.Copy(other);
            return;
        }
    }
}

template <class Kind, class FillFn>
void ExpectEveryCaseMatches(FillFn fill) {
    std::mt19937 random(11);
    for (unsigned int width : kWidths)
        for (unsigned int height : {1u, 2u, 5u})
            for (Marks marks : kMarks) {
                SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height) + ", " + NameOf(marks));
                Kind image;
                ASSERT_TRUE(image.Allocate(width, height));
                fill(image, random);
                Mark(image, marks, random);
                ASSERT_EQ(Drawn(image), ReferenceOf(image));
            }
}

unsigned char Byte(std::mt19937& random) {
    // Plenty of the extremes beside everything between.
    const unsigned int r = random() % 8;
    return r == 0 ? 0 : r == 1 ? 255 : static_cast<unsigned char>(random());
}

TEST(ImageDisplay, GrayMatchesTheReference) {
    ExpectEveryCaseMatches<Zel::GrayScaleImage>([](Zel::Image& image, std::mt19937& random) {
        unsigned char* p = image.PixelContainer().Bytes();
        for (unsigned int i = 0; i < image.LinearSize(); ++i) p[i] = Byte(random);
    });
}

TEST(ImageDisplay, BinaryMatchesTheReference) {
    // Any non-zero byte shows black, not only the 1 the cursor stores.
    ExpectEveryCaseMatches<Zel::BinaryImage>([](Zel::Image& image, std::mt19937& random) {
        unsigned char* p = image.PixelContainer().Bytes();
        for (unsigned int i = 0; i < image.LinearSize(); ++i)
            p[i] = random() % 3 == 0 ? 0 : Byte(random) | (random() % 2);
    });
}

TEST(ImageDisplay, RgbMatchesTheReference) {
    ExpectEveryCaseMatches<Zel::RgbColorImage>([](Zel::Image& image, std::mt19937& random) {
        unsigned char* p = image.PixelContainer().Bytes();
        for (unsigned int i = 0; i < image.LinearSize() * 3; ++i) p[i] = Byte(random);
    });
}

// Value sets for the scaled kinds, chosen per image from its first random
// number: ordinary spreads, a constant, extremes.
TEST(ImageDisplay, IntegerMatchesTheReference) {
    ExpectEveryCaseMatches<Zel::IntegerImage>([](Zel::Image& image, std::mt19937& random) {
        int* p = image.PixelContainer().Ints();
        const unsigned int set = random() % 4;
        for (unsigned int i = 0; i < image.LinearSize(); ++i) {
            const std::uint32_t r = random();
            switch (set) {
                case 0: p[i] = int(r % 1000) - 300; break;
                case 1: p[i] = int(r); break;  // the whole int range
                case 2: p[i] = 42; break;
                default:
                    p[i] = r % 5 == 0   ? std::numeric_limits<int>::min()
                           : r % 5 == 1 ? std::numeric_limits<int>::max()
                                        : int(r % 7);
                    break;
            }
        }
    });
}

TEST(ImageDisplay, RealMatchesTheReference) {
    ExpectEveryCaseMatches<Zel::RealImage>([](Zel::Image& image, std::mt19937& random) {
        float* p = image.PixelContainer().Reals();
        const unsigned int set = random() % 6;
        std::uniform_real_distribution<float> spread(-1000.0f, 1000.0f);
        for (unsigned int i = 0; i < image.LinearSize(); ++i) {
            const std::uint32_t r = random();
            switch (set) {
                case 0: p[i] = spread(random); break;
                case 1: p[i] = r % 9 == 0 ? kNaN : spread(random) * 1e-3f; break;  // NaN among the values
                case 2: p[i] = 3.5f; break;
                case 3: p[i] = r % 7 == 0 ? kInf : spread(random); break;  // a range that is not finite
                case 4: p[i] = kNaN; break;
                default: p[i] = r % 2 ? std::numeric_limits<float>::denorm_min() * float(r % 50) : -0.0f; break;
            }
        }
    });
}

TEST(ImageDisplay, ComplexMatchesTheReference) {
    ExpectEveryCaseMatches<Zel::ComplexImage>([](Zel::Image& image, std::mt19937& random) {
        float* p = image.PixelContainer().Reals();
        const unsigned int set = random() % 3;
        std::uniform_real_distribution<float> spread(-50.0f, 50.0f);
        for (unsigned int i = 0; i < image.LinearSize() * 2; ++i) {
            const std::uint32_t r = random();
            p[i] = set == 1 ? 0.0f : set == 2 && r % 11 == 0 ? kNaN : r % 5 == 0 ? 0.0f : spread(random);
        }
    });
}

// The helper plug-in kinds paint their marks with, over rows they drew.
TEST(ImageDisplay, OverlayMarksOverDrawnRowsMatchTheReference) {
    std::mt19937 random(3);
    for (unsigned int width : kWidths)
        for (Marks marks : kMarks) {
            SCOPED_TRACE(std::to_string(width) + ", " + NameOf(marks));
            Zel::RgbColorImage image;  // its pixels stand for the rows drawn
            ASSERT_TRUE(image.Allocate(width, 3));
            unsigned char* p = image.PixelContainer().Bytes();
            for (unsigned int i = 0; i < image.LinearSize() * 3; ++i) p[i] = Byte(random);
            Mark(image, marks, random);
            Rgb rows(p, p + image.LinearSize() * 3);
            for (unsigned int y = 0; y < 3; ++y) Zel::ApplyOverlayMarks(image.Overlay(), y, width, &rows[y * width * 3]);
            ASSERT_EQ(rows, ReferenceOf(image));
        }
}

// The order in which the pages of a block are first touched: the pages lying
// wholly inside it start without access, and the first access to each is
// caught (SIGSEGV), noted and then let through. One recorder at a time.
class FirstTouches {
public:
    FirstTouches(unsigned char* block, std::size_t bytes) {
        const std::uintptr_t page = std::uintptr_t(sysconf(_SC_PAGESIZE));
        s_page = page;
        s_low = (std::uintptr_t(block) + page - 1) / page * page;
        s_high = std::max(s_low, (std::uintptr_t(block) + bytes) / page * page);
        s_count = 0;
        struct sigaction action = {};
        action.sa_sigaction = Caught;
        action.sa_flags = SA_SIGINFO;
        sigemptyset(&action.sa_mask);
        sigaction(SIGSEGV, &action, &s_previous);
        if (s_high > s_low) mprotect(reinterpret_cast<void*>(s_low), s_high - s_low, PROT_NONE);
    }
    ~FirstTouches() {
        if (s_high > s_low) mprotect(reinterpret_cast<void*>(s_low), s_high - s_low, PROT_READ | PROT_WRITE);
        sigaction(SIGSEGV, &s_previous, nullptr);
    }
    FirstTouches(const FirstTouches&) = delete;
    FirstTouches& operator=(const FirstTouches&) = delete;

    std::size_t Pages() const { return (s_high - s_low) / s_page; }
    // Page numbers from the block's first whole page, in the order touched.
    std::vector<std::size_t> Order() const { return std::vector<std::size_t>(s_order, s_order + s_count); }

private:
    static void Caught(int, siginfo_t* info, void*) {
        const std::uintptr_t at = std::uintptr_t(info->si_addr);
        if (at < s_low || at >= s_high || s_count == kMaxPages) {
            sigaction(SIGSEGV, &s_previous, nullptr);  // not ours: fault again, for real
            return;
        }
        const std::uintptr_t page = at / s_page * s_page;
        s_order[s_count] = (page - s_low) / s_page;
        s_count = s_count + 1;
        mprotect(reinterpret_cast<void*>(page), s_page, PROT_READ | PROT_WRITE);
    }

    static constexpr std::size_t kMaxPages = 4096;
    static inline std::uintptr_t s_page, s_low, s_high;
    static inline std::size_t s_order[kMaxPages];
    static inline volatile std::size_t s_count;
    static inline struct sigaction s_previous;
};

// A display bitmap is stored bottom-up; every kind writes it from its lowest
// address upwards all the same (the bottom image row first), as stores that
// run downwards through memory stream poorly. Rows of 3 and a half pages,
// so a row that is skipped or written backwards shows.
TEST(ImageDisplay, EveryKindWritesItsPictureInAddressOrder) {
    const unsigned int width = 4779, height = 9;  // 14337 bytes a display row
    std::mt19937 random(17);
    struct Case {
        std::string name;
        std::unique_ptr<Zel::Image> image;
        Rgb expected;
    };
    std::vector<Case> cases;
    auto add = [&](const char* name, auto* image, bool marked) {
        ASSERT_TRUE(image->Allocate(width, height));
        using Element = std::remove_reference_t<decltype(image->Vector().At(0))>;
        Element* p = reinterpret_cast<Element*>(image->PixelContainer().MemoryPointer());
        const std::size_t n = image->PixelContainer().Size();
        for (std::size_t i = 0; i < n; ++i) p[i] = Element(Byte(random)) - Element(int(marked) * 40);
        if (marked) Mark(*image, Marks::Sparse, random);
        Rgb expected = ReferenceOf(*image);
        cases.push_back({std::string(name) + (marked ? ", marked" : ""), std::unique_ptr<Zel::Image>(image),
                         std::move(expected)});
    };
    for (bool marked : {false, true}) {
        add("gray", new Zel::GrayScaleImage, marked);
        add("binary", new Zel::BinaryImage, marked);
        add("rgb", new Zel::RgbColorImage, marked);
        add("integer", new Zel::IntegerImage, marked);
        add("real", new Zel::RealImage, marked);
        add("complex", new Zel::ComplexImage, marked);
    }
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        Zel::Image& image = *c.image;
        Graphics2D::Bitmap bitmap;
        ASSERT_TRUE(bitmap.AllocateForOverwrite(int(width), int(height)));
        std::vector<std::size_t> order;
        std::size_t pages = 0;
        {
            FirstTouches touches(bitmap.Data(), bitmap.ByteSize());
            pages = touches.Pages();
            ASSERT_TRUE(Zel::DrawIntoBitmap(image, bitmap));
            order = touches.Order();
        }
        std::vector<std::size_t> ascending(pages);
        for (std::size_t i = 0; i < pages; ++i) ascending[i] = i;
        EXPECT_EQ(order, ascending);
        EXPECT_EQ(TopDown(bitmap), c.expected);
    }
}

// A painter draws every picture of a pixel count into one block, kept warm
// from step to step: each picture is still exactly what a fresh bitmap
// shows.
TEST(ImageDisplay, ReusedPicturesShowEachImageWhole) {
    Zel::VisualRepresentationOfProcessor box;
    Zel::VisualAreaOfProcessorPainter painter;
    std::mt19937 random(5);
    auto gray = [&](unsigned int w, unsigned int h, Marks marks) {
        auto image = std::make_unique<Zel::GrayScaleImage>();
        image->Allocate(w, h);
        for (unsigned int i = 0; i < image->LinearSize(); ++i) image->PixelContainer().Bytes()[i] = Byte(random);
        Mark(*image, marks, random);
        return image;
    };
    auto rgb = [&](unsigned int w, unsigned int h, Marks marks) {
        auto image = std::make_unique<Zel::RgbColorImage>();
        image->Allocate(w, h);
        for (unsigned int i = 0; i < image->LinearSize() * 3; ++i) image->PixelContainer().Bytes()[i] = Byte(random);
        Mark(*image, marks, random);
        return image;
    };
    auto real = [&](unsigned int w, unsigned int h, Marks marks) {
        auto image = std::make_unique<Zel::RealImage>();
        image->Allocate(w, h);
        float* p = image->PixelContainer().Reals();
        for (unsigned int i = 0; i < image->LinearSize(); ++i) p[i] = float(random() % 1000) * 0.25f;
        Mark(*image, marks, random);
        return image;
    };
    // 35 x 6 and 6 x 35 hold the same number of pixels.
    std::vector<std::pair<std::unique_ptr<Zel::Image>, Rgb>> shown;
    auto add = [&](auto image) {
        Rgb expected = ReferenceOf(*image);
        shown.emplace_back(std::move(image), expected);
    };
    add(gray(35, 6, Marks::Sparse));
    add(rgb(6, 35, Marks::None));
    add(real(35, 6, Marks::Dense));
    add(gray(6, 35, Marks::None));
    add(rgb(35, 6, Marks::Rows));
    add(real(6, 35, Marks::None));
    add(gray(35, 6, Marks::ClearPlane));
    const unsigned char* block = nullptr;
    for (std::size_t i = 0; i < shown.size(); ++i) {
        SCOPED_TRACE(i);
        painter.Paint(box, *shown[i].first);
        ASSERT_EQ(painter.Frame().Width(), shown[i].first->Width());
        ASSERT_EQ(TopDown(painter.Frame()), shown[i].second);
        if (i == 0) block = painter.Frame().Data();
        EXPECT_EQ(painter.Frame().Data(), block);
    }
}

// A kind of a plug-in that draws only part of its picture, in one of the
// ways open to it.
class PartialImage : public Zel::Image {
public:
    enum Way { Nothing, OnePixelSet, OneRowTaken, EveryRowPromised };
    explicit PartialImage(Way way) : m_Way(way) {}
    bool Allocate(unsigned int w, unsigned int h) override { return Zel::Image::Allocate(w, h, Zel::eByte, 1); }
    Zel::Image* New(unsigned int, unsigned int) override { return new PartialImage(m_Way); }
    void Draw(Zel::DisplayBuffer& buffer) override {
        std::vector<unsigned char*> rows;
        switch (m_Way) {
            case Nothing:
                return Zel::Image::Draw(buffer);
            case OnePixelSet:
                buffer.SetPixel(1, 0, 0x030201);
                return;
            case OneRowTaken:
                if (Zel::DisplayRowsOf(buffer, *this, rows)) std::fill(rows[0], rows[0] + Width() * 3, 9);
                return;
            case EveryRowPromised:
                if (Zel::DisplayRowsOf(buffer, *this, rows, true))
                    for (unsigned char* row : rows) std::fill(row, row + Width() * 3, 7);
                return;
        }
    }

private:
    Way m_Way;
};

// Pictures drawn into a block that is not cleared first show what a cleared
// one would: black wherever the kind wrote nothing.
TEST(ImageDisplay, PixelsAKindLeavesShowBlackInAnUnclearedBlock) {
    const Rgb black(3 * 3 * 2, 0);
    Rgb onePixel = black, oneRow = black;
    onePixel[3] = 1, onePixel[4] = 2, onePixel[5] = 3;
    std::fill(oneRow.begin(), oneRow.begin() + 9, 9);
    const struct {
        PartialImage::Way way;
        Rgb shown;
    } cases[] = {{PartialImage::Nothing, black},
                 {PartialImage::OnePixelSet, onePixel},
                 {PartialImage::OneRowTaken, oneRow},
                 {PartialImage::EveryRowPromised, Rgb(18, 7)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.way));
        PartialImage image(c.way);
        ASSERT_TRUE(image.Allocate(3, 2));
        Graphics2D::Bitmap bitmap;
        ASSERT_TRUE(bitmap.Allocate(2, 3));  // same pixel count: the block is kept
        std::fill(bitmap.Data(), bitmap.Data() + bitmap.ByteSize(), 0xAB);
        ASSERT_TRUE(Zel::DrawIntoBitmap(image, bitmap));
        EXPECT_EQ(TopDown(bitmap), c.shown);
    }
    // An empty image sizes the bitmap and draws nothing.
    Zel::GrayScaleImage empty;
    Graphics2D::Bitmap bitmap;
    ASSERT_TRUE(bitmap.Allocate(2, 2));
    EXPECT_TRUE(Zel::DrawIntoBitmap(empty, bitmap));
    EXPECT_EQ(bitmap.Data(), nullptr);
}

}  // namespace
