// Fentrix's processors: core images into the OpenCV kind, Haar-cascade
// detection framed on the image, and stereo disparity.
//
// Promises: ZelImageToOCVImage converts the five core kinds by their exact
// class (anything else gives a 10 x 10 colour image and a trace).
// HaarDetectObjects loads its cascade in BeforeRun, only once CheckCascade
// has accepted the file's bytes, and OpenCV reads those same bytes (false,
// traced with the reason and shown to the user, when it cannot); it frames
// every detection, scaled to input 0, on input 0's overlay and lists the
// rectangles in its metadata, then passes input 0 on. StereoDisparity gives
// an 8-bit depth image from a left and a right 8-bit gray image (OpenCV's
// block matcher, 64 disparities, block 15, whole pixels, 0 where none is
// found). An OpenCV failure inside a step is traced and input 0 (or the
// depth image) still passes on.
//
// Threads: the steps run on the processor's thread; the cascade lives from
// BeforeRun to AfterStop and is used by that thread only. Settings, dialogs
// and persistence run on the editing thread while stopped.
#pragma once

#include <memory>
#include <string>

#include "Processor.h"

namespace cv {
class CascadeClassifier;
}

namespace OpenCV {

class Image;

class ZelImageToOCVImage : public Zel::Processor {
public:
    ZelImageToOCVImage();
    Zel::Processor* New() override { return new ZelImageToOCVImage; }
    bool ProcessCode() override;
};

class HaarDetectObjects : public Zel::Processor {
public:
    HaarDetectObjects();
    ~HaarDetectObjects() override;
    Zel::Processor* New() override { return new HaarDetectObjects; }
    bool ProcessCode() override;
    bool IsConfigurable() override { return true; }
    bool ConfigureSelf() override;
    bool WriteSelf(StorageLibrary::ArchiveWriter& ar) override;
    bool ReadSelf(StorageLibrary::ArchiveReader& ar) override;
    bool BeforeRun() override;
    bool AfterStop() override;

    // One step's work: searches ocv, frames what it finds on in's overlay
    // and lists it in in's metadata; in keeps its owner.
    void Detect(Zel::Image& in, Image* ocv);

    const std::string& FileName() const { return m_strFileName; }
    void SetFileName(const std::string& name) { m_strFileName = name; }

private:
    // Caption "OCV.HaarDetectObjects:" + separator + the file's name, laid
    // out again where the box was.
    void ShowFileInCaption(const char* separator);

    std::unique_ptr<cv::CascadeClassifier> m_pCascade;
    std::string m_strFileName = "haarcascade.xml";
};

class StereoDisparity : public Zel::Processor {
public:
    StereoDisparity();
    Zel::Processor* New() override { return new StereoDisparity; }
    bool ProcessCode() override;
    // One step's work: a new depth image (null when left has no pixels).
    Image* Disparity(Image& left, Image& right);
};

}  // namespace OpenCV
