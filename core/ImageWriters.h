// Image writers: pass-through processors that store the images flowing
// through them.
//
// Promises:
// - XmlFileImageWriter writes every image as an image file
//   "<directory>Frame%05u.xml", numbering on across runs. The directory is a
//   plain prefix, except that an existing directory named without the final
//   "/" gets one. A path longer than kMaxPath is not written (traced); no
//   directory is ever created; a failed write is traced and the image passes
//   on regardless.
// - ImageSequenceWriter renders every image into a fixed-size RGB frame
//   (resampled when the sizes differ) and hands it to WriteFrame. Frame sizes
//   from dialogs and files must be above 0 and at most kMaxFrameSide; an
//   unset frame is handed over empty.
//
// Ownership: the writers never keep an image; the sequence writer owns its
// frame.
//
// Threads: ProcessImage runs on the processor's own thread; settings,
// dialogs and persistence on the editing thread while it is stopped.
#pragma once

#include <cstdint>
#include <string>

#include "Graphics2D.h"
#include "ProcessorFamilies.h"

namespace Zel {

class XmlFileImageWriter : public InPlaceProcessor {
public:
    static constexpr std::size_t kMaxPath = 1023;

    XmlFileImageWriter();
    Processor* New() override { return new XmlFileImageWriter; }
    void ProcessImage(Image* image) override;
    bool ConfigureSelf() override;
    bool IsConfigurable() override { return true; }
    bool WriteSelf(StorageLibrary::ArchiveWriter& ar) override;
    bool ReadSelf(StorageLibrary::ArchiveReader& ar) override;

    void SetOutputDirectory(const char* directory) { m_strOutputDirectory = directory ? directory : ""; }
    const std::string& OutputDirectory() const { return m_strOutputDirectory; }
    std::uint32_t FrameCounter() const { return m_uFrameCounter; }
    // The path of frame n; false when it would be longer than kMaxPath.
    bool PathOfFrame(std::uint32_t n, std::string& path) const;

private:
    std::uint32_t m_uFrameCounter;
    std::string m_strOutputDirectory;
};

class ImageSequenceWriter : public InPlaceProcessor {
public:
    static constexpr unsigned kMaxFrameSide = 16384;

    ImageSequenceWriter();
    void ProcessImage(Image* image) override;
    virtual bool WriteFrame(Graphics2D::Bitmap& frame) = 0;
    bool ConfigureSelf() override;
    bool IsConfigurable() override { return true; }
    bool WriteSelf(StorageLibrary::ArchiveWriter& ar) override;
    bool ReadSelf(StorageLibrary::ArchiveReader& ar) override;

    // False (and nothing changed) for a size outside 1..kMaxFrameSide.
    bool Setup(const char* path, int width, int height);
    // "%d,%d" with both values in 1..kMaxFrameSide.
    static bool ParseFrameSize(const char* text, int& width, int& height);

    const std::string& FileName() const { return m_strFileName; }
    std::uint32_t FrameWidth() const { return m_uFrameWidth; }
    std::uint32_t FrameHeight() const { return m_uFrameHeight; }
    Graphics2D::Bitmap& Frame() { return m_Frame; }

private:
    Graphics2D::Bitmap m_Frame;
    std::uint32_t m_uFrameWidth;
    std::uint32_t m_uFrameHeight;
    std::string m_strFileName;
};

}  // namespace Zel
