// Built-in image producers of the "SeedProcessors" library: a synthetic
// calibration picture, seven stored test pictures, and the four-output
// TestImageProducer (not registered in any library).
//
// Promises: every step emits a fresh RgbColorImage (deleting one downstream
// never touches the next). The stored pictures are built once, on first use,
// by a deterministic generator (gradients, colour bars, grids, seeded noise),
// as byte tables in the stored-picture layout: width, height and channels as
// little-endian 32-bit values, then the pixels row by row as red, green, blue.
//
// Ownership: the tables are process-wide and read-only once built; produced
// images belong to whoever receives them.
//
// Threads: Produce runs on the processor's own thread; the tables may be read
// from any thread (their one-time construction is synchronised).
#pragma once

#include <cstdint>

#include "ProcessorFamilies.h"

namespace Zel {

enum class StoredPicture { eBaboon, ePortrait, eKite, eClown, eTV0, eTV1, eTV2 };

// The picture's byte table (12-byte header, then width x height x 3 bytes).
const std::uint8_t* StoredPictureTable(StoredPicture picture);
std::uint32_t StoredPictureWidth(StoredPicture picture);
std::uint32_t StoredPictureHeight(StoredPicture picture);
// A new image of the picture, with the label (when not null) at (0, 0).
RgbColorImage* NewStoredPictureImage(StoredPicture picture, const char* label);
// The 256 x 256 calibration picture of frame n.
RgbColorImage* NewCalibrationImage(std::uint32_t frame);

class CalibrateImageProducer : public ImageProducer {
public:
    CalibrateImageProducer();
    Processor* New() override { return new CalibrateImageProducer; }
    Image* Produce() override;
    std::uint32_t FrameCounter() const { return m_uFrameCounter; }

private:
    std::uint32_t m_uFrameCounter;
};

// A producer of one stored picture.
class StoredImageProducer : public ImageProducer {
public:
    Image* Produce() override;

protected:
    StoredImageProducer(const char* name, StoredPicture picture, const char* label);

private:
    StoredPicture m_Picture;
    const char* m_pLabel;
};

class BaboonImageProducer : public StoredImageProducer {
public:
    BaboonImageProducer();
    Processor* New() override { return new BaboonImageProducer; }
};

class PortraitImageProducer : public StoredImageProducer {
public:
    PortraitImageProducer();
    Processor* New() override { return new PortraitImageProducer; }
};

class KiteImageProducer : public StoredImageProducer {
public:
    KiteImageProducer();
    Processor* New() override { return new KiteImageProducer; }
};

class ClownImageProducer : public StoredImageProducer {
public:
    ClownImageProducer();
    Processor* New() override { return new ClownImageProducer; }
};

class TV0TestImageProducer : public StoredImageProducer {
public:
    TV0TestImageProducer();
    Processor* New() override { return new TV0TestImageProducer; }
};

class TV1TestImageProducer : public StoredImageProducer {
public:
    TV1TestImageProducer();
    Processor* New() override { return new TV1TestImageProducer; }
};

class TV2TestImageProducer : public StoredImageProducer {
public:
    TV2TestImageProducer();
    Processor* New() override { return new TV2TestImageProducer; }
};

// Calibration, kite, baboon and clown pictures on four outputs each step.
class TestImageProducer : public Processor {
public:
    TestImageProducer();
    Processor* New() override { return new TestImageProducer; }
    bool ProcessCode() override;

private:
    std::uint32_t m_uFrameCounter;
};

}  // namespace Zel
