/*
 * Implements two pass-through writers. One saves each incoming image as a numbered file under an
 * output directory. The other draws each image into a fixed-size bitmap, resizing when the sizes
 * differ, and hands that bitmap to the subclass's WriteFrame. Both edit their settings through
 * dialogs and store them in archives next to the base processor's state. Frame sides from Setup,
 * dialog text and archives all pass ValidSide before the bitmap is allocated.
 */
#include "ImageWriters.h"

#include <sys/stat.h>

#include <cstdio>
#include <memory>

#include "Debug.h"
#include "DialogBox.h"
#include "ImageFileIo.h"

namespace Zel {

namespace {

// An empty path is rejected before stat, and a failed stat (such as a missing path) also counts as
// not a directory.
bool IsDirectory(const std::string& path) {
    struct stat st;
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Taking long long keeps both int and unsigned inputs exact: -5 stays negative and 4294967295
// stays large, so both are rejected.
bool ValidSide(long long v) { return v > 0 && v <= ImageSequenceWriter::kMaxFrameSide; }

}  // namespace

// ---------------------------------------------------------------- XmlFileImageWriter

XmlFileImageWriter::XmlFileImageWriter() : m_uFrameCounter(0) {
    Name() = "XmlFileImageWriter";
    VisualRepresentation().Setup(this, false);
}

bool XmlFileImageWriter::PathOfFrame(std::uint32_t n, std::string& path) const {
    std::string prefix = m_strOutputDirectory;
    // The slash is added only for an existing directory, so the prefix "out/run" gives
    // "out/runFrame00007.xml".
    if (!prefix.empty() && prefix.back() != '/' && IsDirectory(prefix)) prefix += '/';
    char name[32];
    // %05u pads to at least five digits, so 123456 gives "Frame123456.xml". Even ten digits fit
    // the 32-byte buffer.
    std::snprintf(name, sizeof name, "Frame%05u.xml", n);
    path = prefix + name;
    return path.size() <= kMaxPath;
}

void XmlFileImageWriter::ProcessImage(Image* image) {
    std::string path;
    if (!PathOfFrame(m_uFrameCounter, path))
        Debug::Trace("void Zel::XmlFileImageWriter::ProcessImage(..) the path of frame %u is longer than %u characters",
                     m_uFrameCounter, static_cast<unsigned>(kMaxPath));
    else
        WriteZelImageToFile(path.c_str(), image);
    // The counter advances even when the path is too long, so a skipped frame leaves a gap in the
    // numbering.
    ++m_uFrameCounter;
}

bool XmlFileImageWriter::ConfigureSelf() {
    DialogBox::Client client;
    if (!client.Prepare("ImageFileWriterDialog", "noname", 1)) return false;
    client.WriteControl("OutputDirectory", m_strOutputDirectory);
    // The directory is read back only when the dialog returns 1. The frame counter is never reset.
    if (client.ShowAndWait() == 1) client.ReadControl("OutputDirectory", m_strOutputDirectory);
    return true;
}

bool XmlFileImageWriter::WriteSelf(StorageLibrary::ArchiveWriter& ar) {
    ar.Write("OutputDirectory", m_strOutputDirectory);
    return InPlaceProcessor::WriteSelf(ar);
}

// This must read fields in the same order WriteSelf writes them: directory first, then the base
// state.
bool XmlFileImageWriter::ReadSelf(StorageLibrary::ArchiveReader& ar) {
    ar.Read("OutputDirectory", m_strOutputDirectory);
    return InPlaceProcessor::ReadSelf(ar);
}

// ---------------------------------------------------------------- ImageSequenceWriter

ImageSequenceWriter::ImageSequenceWriter() : m_uFrameWidth(320), m_uFrameHeight(240), m_strFileName("empty") {
    Name() = "ImageSequenceWriter";
}

bool ImageSequenceWriter::Setup(const char* path, int width, int height) {
    if (!ValidSide(width) || !ValidSide(height)) {
        Debug::Trace("bool Zel::ImageSequenceWriter::Setup(..) %d x %d is not a frame size", width, height);
        return false;
    }
    // A null path becomes an empty name. The size check above runs first, so a rejected call
    // changes nothing.
    m_strFileName = path ? path : "";
    m_uFrameWidth = static_cast<std::uint32_t>(width);
    m_uFrameHeight = static_cast<std::uint32_t>(height);
    return m_Frame.Allocate(width, height);
}

bool ImageSequenceWriter::ParseFrameSize(const char* text, int& width, int& height) {
    int w = 0, h = 0;
    // %d skips leading blanks, so the dialog's own "640, 480" parses as 640 and 480.
    if (!text || std::sscanf(text, "%d,%d", &w, &h) != 2 || !ValidSide(w) || !ValidSide(h)) return false;
    width = w;
    height = h;
    return true;
}

void ImageSequenceWriter::ProcessImage(Image* image) {
    const unsigned fw = m_Frame.Width(), fh = m_Frame.Height();
    // With no frame allocated or an empty image, nothing is drawn, but the frame is still handed
    // to WriteFrame below.
    if (m_Frame.Data() && image->Width() > 0 && image->Height() > 0) {
        DisplayBuffer buffer(&m_Frame);
        if (fw == image->Width() && fh == image->Height()) {
            image->Draw(buffer);
        } else {
            std::unique_ptr<Image> resized(image->Resize(fw, fh));
            // A resize that does not yield exactly fw by fh is dropped, and the frame keeps
            // whatever was drawn into it before.
            if (resized && resized->Width() == fw && resized->Height() == fh) resized->Draw(buffer);
        }
    }
    // WriteFrame runs once per image, and its result is ignored.
    WriteFrame(m_Frame);
}

bool ImageSequenceWriter::ConfigureSelf() {
    {
        DialogBox::Client client;
        if (!client.Prepare("FileSelectorDialog", "noname", 1)) return false;
        client.WriteControl("FileFilter", "All file(*.*)|*.*");
        client.WriteControl("FileOpen", 0);
        client.WriteControl("FilePath", m_strFileName);
        client.WriteControl("ShowDirSelector", 0);
        client.WriteControl("Title", "Please Enter or Select  file to Write");
        // A cancelled chooser leaves the file name as it was.
        if (client.ShowAndWait() == 1) client.ReadControl("FilePath", m_strFileName);
    }
    // The braces above end the file chooser's client before this second dialog is prepared.
    DialogBox::Client client;
    if (!client.Prepare("ParametersEnterDialog", "ImageSequenceWriter Config", Id())) return false;
    char size[48];
    std::snprintf(size, sizeof size, "%d, %d", static_cast<int>(m_uFrameWidth), static_cast<int>(m_uFrameHeight));
    client.WriteControl("Value", size);
    client.WriteControl("Info", "Enter output frame width and height, separate the 2 number by a comma");
    // Cancelling keeps the current frame size.
    if (client.ShowAndWait() != 1) return true;
    std::string text;
    client.ReadControl("Value", text);
    int width = 0, height = 0;
    // The text came back through the dialog's exchange file.
    const std::string shown = Debug::Escaped(text);
    if (!ParseFrameSize(text.c_str(), width, height)) {
        Debug::Trace("bool Zel::ImageSequenceWriter::ConfigureSelf() \"%s\" is not a frame size", shown.c_str());
        return true;
    }
    Debug::Trace("%s - %d, %d", shown.c_str(), width, height);
    m_uFrameWidth = static_cast<std::uint32_t>(width);
    m_uFrameHeight = static_cast<std::uint32_t>(height);
    m_Frame.Allocate(width, height);
    return true;
}

bool ImageSequenceWriter::WriteSelf(StorageLibrary::ArchiveWriter& ar) {
    if (!InPlaceProcessor::WriteSelf(ar)) return false;
    ar.Write("FileName", m_strFileName);
    ar.Write("FrameWidth", m_uFrameWidth);
    ar.Write("FrameHeight", m_uFrameHeight);
    return true;
}

bool ImageSequenceWriter::ReadSelf(StorageLibrary::ArchiveReader& ar) {
    // The base state is read first, matching WriteSelf's order.
    if (!InPlaceProcessor::ReadSelf(ar)) return false;
    unsigned width = 0, height = 0;
    ar.Read("FileName", m_strFileName);
    ar.Read("FrameWidth", width);
    ar.Read("FrameHeight", height);
    // Missing keys leave 0 and fail here. The sizes are zeroed and the frame freed, yet true is
    // returned so loading continues.
    if (!ValidSide(width) || !ValidSide(height)) {
        Debug::Trace("bool Zel::ImageSequenceWriter::ReadSelf(..) %u x %u is not a frame size", width, height);
        m_uFrameWidth = m_uFrameHeight = 0;
        m_Frame.Free();
        return true;
    }
    m_uFrameWidth = width;
    m_uFrameHeight = height;
    m_Frame.Allocate(int(width), int(height));
    return true;
}

}  // namespace Zel
