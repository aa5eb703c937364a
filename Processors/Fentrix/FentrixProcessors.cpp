/*
 * Provides three processors: one turns core images into the OpenCV image kind, one searches an
 * OpenCV image with a Haar cascade and marks what it finds on a companion image, and one computes
 * stereo disparity. Each ProcessCode pops its inputs, deletes the images it consumed and pushes
 * its result. When a needed input is missing it returns false and pushes nothing. The detector's
 * file name comes from the dialog, an archive or SetFileName. BeforeRun loads the cascade from
 * that file's checked bytes into m_pCascade, ProcessCode uses it through Detect, and AfterStop
 * frees it, so Detect searches nothing outside that span.
 */
#include "FentrixProcessors.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <typeinfo>
#include <vector>

#include <opencv2/calib3d.hpp>
#include <opencv2/core.hpp>
#include <opencv2/objdetect.hpp>

#include "CascadeCheck.h"
#include "Debug.h"
#include "DialogBox.h"
#include "MetaData.h"
#include "NixMessageBox.h"
#include "OpenCVImage.h"
#include "Port.h"
#include "SimpleFileUtils.h"
#include "StorageLibrary.h"

namespace OpenCV {

namespace {

// Debian's opencv-data puts the stock cascades here.
const char kStockCascade[] = "/usr/share/opencv4/haarcascades/haarcascade_frontalface_default.xml";

}  // namespace

// ---------------------------------------------------------------- ZelImageToOCVImage

ZelImageToOCVImage::ZelImageToOCVImage() {
    Name() = "OCV.ZelImageToOCVImage";
    // One input port and one output port, reached below as port 0 of each.
    Create(1, 1, true);
    InputPortNumber(0)->SetName("Zel::Image");
    OutputPortNumber(0)->SetName("OCV::Image");
}

// Consumes its input: the popped image is deleted once converted. An image of any kind yields an
// output, so every accepted input produces exactly one push.
bool ZelImageToOCVImage::ProcessCode() {
    Zel::Image* in = InputPortNumber(0)->Pop();
    if (!in) return false;
    // The comparison is on the exact dynamic type, so a class derived from one of the five kinds
    // does not match and takes the fallback branch.
    const std::type_info& kind = typeid(*in);
    Image* out = nullptr;
    if (kind == typeid(Zel::BinaryImage)) {
        out = new Image(static_cast<Zel::BinaryImage*>(in));
    } else if (kind == typeid(Zel::GrayScaleImage)) {
        out = new Image(static_cast<Zel::GrayScaleImage*>(in));
    } else if (kind == typeid(Zel::RgbColorImage)) {
        out = new Image(static_cast<Zel::RgbColorImage*>(in));
    } else if (kind == typeid(Zel::IntegerImage)) {
        out = new Image(static_cast<Zel::IntegerImage*>(in));
    } else if (kind == typeid(Zel::RealImage)) {
        out = new Image(static_cast<Zel::RealImage*>(in));
    } else {
        // An unknown kind still yields an image, so downstream processors keep receiving one
        // output per input; the trace names the refused kind.
        out = new Image;
        out->Allocate(10, 10);
        Debug::Trace("OpenCV::ZelImageToOCVImage can't convert from type %s", in->TypeName().c_str());
    }
    // The input is deleted only after the new image has been built from it.
    DeleteImage(in);
    OutputPortNumber(0)->Push(out);
    return true;
}

// ---------------------------------------------------------------- HaarDetectObjects

HaarDetectObjects::HaarDetectObjects() {
    Name() = "OCV.HaarDetectObjects";
    // Input 0 is the image that gets marked and passed on; input 1 is the OpenCV image that is
    // actually searched.
    Create(2, 1, true);
    InputPortNumber(0)->SetName("Zel::RGB");
    InputPortNumber(1)->SetName("OCV::Image(1CH8U)");
    OutputPortNumber(0)->SetName(">");
}

HaarDetectObjects::~HaarDetectObjects() = default;

// The box's position is read before SetCaption and Setup and restored by MoveTo afterwards. With
// separator " " and file "/some/where/face.xml", the caption is "OCV.HaarDetectObjects: face.xml".
void HaarDetectObjects::ShowFileInCaption(const char* separator) {
    SimpleFileUtils::FileName file(m_strFileName.c_str());
    const std::string caption = std::string("OCV.HaarDetectObjects:") + separator + file.GetFileName();
    Zel::VisualRepresentationOfProcessor& box = VisualRepresentation();
    const int x = box.LocationX(), y = box.LocationY();
    box.SetCaption(caption.c_str());
    box.Setup(this, false);
    box.MoveTo(x, y);
}

// Returns false only when the dialog cannot be prepared; a cancelled dialog or an unreadable path
// keeps the old file name and still returns true.
bool HaarDetectObjects::ConfigureSelf() {
    DialogBox::Client client;
    if (!client.Prepare("FileSelectorDialog", "noname", 1)) return false;
    // The bare default names no file here; offer the stock cascade instead.
    std::string shown = m_strFileName;
    // Only the path offered in the dialog changes; m_strFileName stays as it was until the user
    // accepts a path.
    if (!SimpleFileUtils::IsRegularFile(shown.c_str()) && SimpleFileUtils::IsRegularFile(kStockCascade)) shown = kStockCascade;
    client.WriteControl("FileFilter", "Cascade XML file(*.xml)|*.xml");
    client.WriteControl("FileOpen", 1);
    client.WriteControl("FilePath", shown);
    client.WriteControl("ShowDirSelector", 0);
    client.WriteControl("Title", "Please Enter or Select a cascade XML file");
    // Any result other than 1 is treated as a cancel.
    if (client.ShowAndWait() != 1) return true;
    std::string path;
    if (!client.ReadControl("FilePath", path)) return true;
    m_strFileName = path;
    // The dialog path uses a space separator, while ReadSelf uses none, so the two captions differ
    // by that space.
    ShowFileInCaption(" ");
    return true;
}

// The base processor's fields are written first; if that fails, the file name is not written at
// all.
bool HaarDetectObjects::WriteSelf(StorageLibrary::ArchiveWriter& ar) {
    if (!Zel::Processor::WriteSelf(ar)) return false;
    ar.Write("FileName", m_strFileName);
    return true;
}

// Reads in the same order WriteSelf writes: base fields, then FileName.
bool HaarDetectObjects::ReadSelf(StorageLibrary::ArchiveReader& ar) {
    if (!Zel::Processor::ReadSelf(ar)) return false;
    std::string name;
    ar.Read("FileName", name);
    m_strFileName = name;
    ShowFileInCaption("");
    return true;
}

namespace {

// OpenCV converts the old form only when it loads a file: it gets a private
// copy of the checked bytes.
bool LoadOldForm(const std::vector<unsigned char>& bytes, cv::CascadeClassifier& cascade, std::string& why) {
    // An unset or empty TMPDIR falls back to /tmp.
    const char* folder = std::getenv("TMPDIR");
    std::string name = std::string(folder && *folder ? folder : "/tmp") + "/zel-cascade-XXXXXX.xml";
    // The suffix length 4 keeps ".xml" after the six replaced characters, so the copy still ends
    // in .xml when OpenCV loads it by name; mkstemps rewrites name in place and creates the file
    // exclusively.
    const int fd = mkstemps(&name[0], 4);
    if (fd < 0) {
        why = std::string("no private copy can be made: ") + std::strerror(errno);
        return false;
    }
    size_t written = 0;
    // write may store fewer bytes than asked, so the loop resumes at the offset reached. An
    // interruption is retried, and an error or a zero-byte write stops it with written short of
    // the size.
    while (written < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        written += static_cast<size_t>(n);
    }
    // name is declared before this guard, so it outlives the reference; the file is unlinked on
    // every return from here on, including after cascade.load has read it.
    struct Removed {
        const std::string& path;
        ~Removed() { unlink(path.c_str()); }
    } removed{name};
    // A failed close is treated like a short write; either one means the copy is not the checked
    // bytes, and nothing is loaded.
    if (close(fd) != 0 || written != bytes.size()) {
        why = "no private copy can be made";
        return false;
    }
    // The load happens before the guard's destructor runs, so the file exists while OpenCV reads
    // it.
    return cascade.load(name);
}

// The cascade from the file's bytes, once CheckCascade has accepted them:
// OpenCV reads what was checked, even if the file changes meanwhile.
bool LoadCheckedCascade(const std::string& path, cv::CascadeClassifier& cascade, std::string& why) {
    std::vector<unsigned char> bytes;
    // Reading stops at kMaxCascadeBytes, and a failure leaves its reason in why for BeforeRun to
    // trace.
    if (!SimpleFileUtils::ReadRegularFile(path.c_str(), kMaxCascadeBytes, bytes, &why)) return false;
    CascadeForm form = CascadeForm::eCurrent;
    // CheckCascade reports in form which of the two layouts the bytes use; a refusal returns
    // before OpenCV sees any byte.
    if (!CheckCascade(reinterpret_cast<const char*>(bytes.data()), bytes.size(), form, why)) return false;
    // An empty classifier after loading counts as failure, even when load itself reports success.
    if (form == CascadeForm::eOldHaar) return LoadOldForm(bytes, cascade, why) && !cascade.empty();
    // With the MEMORY flag the string is parsed as file content, not opened as a path, so no
    // second read of the file occurs.
    cv::FileStorage storage(std::string(bytes.begin(), bytes.end()), cv::FileStorage::READ | cv::FileStorage::MEMORY);
    return storage.isOpened() && cascade.read(storage.getFirstTopLevelNode()) && !cascade.empty();
}

}  // namespace

bool HaarDetectObjects::BeforeRun() {
    Zel::Processor::BeforeRun();
    // Each start builds a fresh classifier, replacing one left from an earlier run.
    m_pCascade = std::make_unique<cv::CascadeClassifier>();
    bool loaded = false;
    std::string why;
    // A cv::Exception from parsing leaves loaded false, so it takes the same refusal path as a
    // rejected file.
    try {
        loaded = LoadCheckedCascade(m_strFileName, *m_pCascade, why);
    } catch (const cv::Exception& e) {
        Debug::Trace("OpenCV::HaarDetectObjects::BeforeRun %s", Debug::Escaped(e.what()).c_str());
    }
    // The file's name, and a refusal that quotes the file, are shown escaped.
    const std::string shown = Debug::Escaped(m_strFileName);
    // why is set only by the reading and checking steps, so this extra trace appears only when the
    // file itself was refused, before the generic failure below.
    if (!why.empty())
        Debug::Trace("OpenCV::HaarDetectObjects::BeforeRun %s is refused: %s", shown.c_str(),
                     Debug::Escaped(why).c_str());
    // On failure the classifier is dropped, so Detect later skips the search, and the false return
    // reports to the caller that the start failed.
    if (!loaded) {
        m_pCascade.reset();
        Debug::Trace("OpenCV::HaarDetectObjects::BeforeRun fail to open file %s", shown.c_str());
        NixMessageBox::ShowMessage("OpenCV::HaarDetectObjects::BeforeRun fail to open cascade file", "MessageBox");
        return false;
    }
    return true;
}

bool HaarDetectObjects::AfterStop() {
    // The classifier is freed before the base processor stops.
    m_pCascade.reset();
    return Zel::Processor::AfterStop();
}

bool HaarDetectObjects::ProcessCode() {
    Zel::Image* in = InputPortNumber(0)->Pop();
    // Both inputs are popped on every step, so the two ports stay in step even when input 0 is
    // empty.
    Image* ocv = InputPortNumber(1)->PopImageOfType<Image>();
    // Without input 0 there is nothing to mark: the searched image is still deleted, and nothing
    // is pushed.
    if (!in) {
        if (ocv) DeleteImage(ocv);
        return false;
    }
    // A null ocv is allowed: Detect then finds nothing and input 0 passes on unmarked.
    Detect(*in, ocv);
    if (ocv) DeleteImage(ocv);
    OutputPortNumber(0)->Push(in);
    return true;
}

void HaarDetectObjects::Detect(Zel::Image& in, Image* ocv) {
    std::vector<cv::Rect> found;
    // The search runs only with a searchable image and a loaded cascade; otherwise found stays
    // empty and nothing below changes in.
    if (ocv && ocv->GetIplImage() && m_pCascade) {
        try {
            // Scale step 1.1, at least 2 neighbouring hits, Canny pruning, windows no smaller than
            // 30 x 30.
            m_pCascade->detectMultiScale(cv::cvarrToMat(ocv->GetIplImage()), found, 1.1, 2, cv::CASCADE_DO_CANNY_PRUNING,
                                         cv::Size(30, 30));
        } catch (const cv::Exception& e) {
            Debug::Trace("OpenCV::HaarDetectObjects::ProcessCode %s", e.what());
            // Partial results from a failed search are dropped, so either every detection is drawn
            // or none is.
            found.clear();
        }
    }
    // A non-empty found implies that ocv was non-null above; the size checks keep the width and
    // height ratios below from dividing by zero.
    if (!found.empty() && in.LinearSize() > 0 && ocv->LinearSize() > 0) {
        // Maps searched coordinates onto input 0. With a 120 x 90 search and a 240 x 180 input, sx
        // and sy are 2, so a find at x 10, y 20, 30 x 40 becomes 20, 40 to 80, 120.
        const double sx = static_cast<double>(in.Width()) / ocv->Width();
        const double sy = static_cast<double>(in.Height()) / ocv->Height();
        const int maxX = static_cast<int>(in.Width()) - 1, maxY = static_cast<int>(in.Height()) - 1;
        auto* rectangles = new Zel::RectangleArrayData;
        rectangles->SetSize(static_cast<unsigned int>(found.size()));
        for (size_t i = 0; i < found.size(); ++i) {
            const cv::Rect& r = found[i];
            int left = static_cast<int>(r.x * sx), top = static_cast<int>(r.y * sy);
            int right = static_cast<int>((r.x + r.width) * sx), bottom = static_cast<int>((r.y + r.height) * sy);
            if (left > right) std::swap(left, right);
            if (top > bottom) std::swap(top, bottom);
            // Edges are kept inside input 0, so a right edge at 260 on a 240-wide image becomes
            // 239.
            left = std::clamp(left, 0, maxX), right = std::clamp(right, 0, maxX);
            top = std::clamp(top, 0, maxY), bottom = std::clamp(bottom, 0, maxY);
            Adt::Rectangle<int> rect(left, top, right, bottom);
            in.Overlay().DrawRectangle(rect);
            rectangles->At(static_cast<unsigned int>(i)) = rect;
        }
        // The array is handed to the metadata container and is not deleted here; input 0 gets
        // metadata only when something was found.
        in.MetaDataContainer().Put(rectangles);
    }
}

// ---------------------------------------------------------------- StereoDisparity

StereoDisparity::StereoDisparity() {
    Name() = "OCV.StereoDisparity";
    Create(2, 1, true);
    InputPortNumber(0)->SetName("Left(1CH8U)");
    InputPortNumber(1)->SetName("Right(1CH8U)");
    OutputPortNumber(0)->SetName("Depth");
}

// Takes ownership of both popped images; they are deleted on every path.
bool StereoDisparity::ProcessCode() {
    Image* left = InputPortNumber(0)->PopImageOfType<Image>();
    Image* right = InputPortNumber(1)->PopImageOfType<Image>();
    // A lone left or right image is discarded rather than kept for a later step, and nothing is
    // pushed.
    if (!left || !right) {
        if (left) DeleteImage(left);
        if (right) DeleteImage(right);
        return false;
    }
    Image* depth = Disparity(*left, *right);
    DeleteImage(left);
    DeleteImage(right);
    // A null depth image is simply not pushed, and the step still counts as done.
    if (depth) OutputPortNumber(0)->Push(depth);
    return true;
}

}  // namespace OpenCV

namespace OpenCV {

Image* StereoDisparity::Disparity(Image& left, Image& right) {
    // The clone gives an output of left's size and layout that already holds pixels, so a failed
    // match still yields a picture: a copy of left.
    auto* depth = static_cast<Image*>(left.Clone());
    if (depth && depth->GetIplImage() && right.GetIplImage()) {
        try {
            // The old correspondence search is gone from OpenCV; its block
            // matcher stands in: 64 disparities (16 x 4, above 50), block 15.
            cv::Ptr<cv::StereoBM> matcher = cv::StereoBM::create(64, 15);
            cv::Mat disparity;
            // StereoBM accepts only 8-bit one-channel images of the same size; other inputs throw
            // and are caught below.
            matcher->compute(cv::cvarrToMat(left.GetIplImage()), cv::cvarrToMat(right.GetIplImage()), disparity);
            cv::Mat whole;
            // Fixed point with 4 fraction bits; invalid (negative) gives 0.
            disparity.convertTo(whole, CV_16S, 1.0 / 16.0);
            // After the division a raw value of 130 becomes 8 (130 / 16 = 8.125), and the invalid
            // value -16 becomes -1 and then 0 here.
            cv::max(whole, 0, whole);
            // out is a header over depth's own pixels, with no copy made.
            cv::Mat out = cv::cvarrToMat(depth->GetIplImage());
            // Compute succeeded, so left, and therefore its clone depth, is 8-bit one-channel of
            // the disparity's size; convertTo can then write straight into depth's buffer.
            whole.convertTo(out, CV_8U);
        } catch (const cv::Exception& e) {
            Debug::Trace("OpenCV::StereoDisparity::ProcessCode %s", e.what());
        }
    }
    return depth;
}

}  // namespace OpenCV
