/*
 * Carries two display services over RPC. Each interface class has a client side, whose methods
 * encode arguments and decode the reply through Call, and an implementation side, whose
 * constructor fills a table of Do handlers that decode a request, call the implementation and
 * encode the reply. Rectangles, bitmaps and images travel as archived sections named after their
 * argument position. Their readers check sizes, and check that the pixel text is really present,
 * before anything can allocate, and return false when a section is missing or does not match.
 * File-list replies fall back to 0 or an empty name when the peer leaves a value out.
 */
#include "RemoteDisplay.h"

#include <cstdint>

#include "Base64.h"
#include "XmlLibrary.h"

namespace RemoteDisplay {

using RpcLibrary::ParameterDecoder;
using RpcLibrary::ParameterEncoder;

namespace {

// True when the current section holds the binary block name with exactly
// bytes bytes, all of them present as text: a peer cannot make us allocate
// for pixels it did not send.
bool HoldsBlock(StorageLibrary::ArchiveReader& reader, const char* name, std::uint64_t bytes) {
    // Keeps the Base64 length within int: every 3 bytes become 4 characters, so INT32_MAX / 4 * 3
    // = 1610612733 bytes need 2147483644 characters, and both values survive the int cast below.
    if (bytes > static_cast<std::uint64_t>(INT32_MAX / 4) * 3) return false;
    // A missing block passes only when no bytes are expected.
    if (!reader.EnterSection(name)) return bytes == 0;
    unsigned actual = 0;
    reader.Read("ActualLength", actual);
    const XmlLibrary::Element* data = reader.GetCurrentElement()->GetChild("Data", 0);
    // Only the length of the Base64 text under Data is measured; nothing is decoded here.
    const size_t present = data ? data->GetValue().size() : 0;
    reader.LeaveSection();
    // E.g. 2 x 4 RGB pixels are 24 bytes, which need 32 characters without line breaks.
    const int needed = Base64::EncodeGetRequiredLength(static_cast<int>(bytes), Base64::kNoLineBreaks);
    // The declared length must equal bytes exactly; longer text passes, but shorter text means
    // pixels are missing.
    return actual == bytes && present >= static_cast<size_t>(needed);
}

// Enters "Arg<position>" for the length of a scope.
class ArgumentSection {
public:
    // Enters only when the reader holds a loaded document, and the destructor leaves only a
    // section it entered, so early returns keep the reader's nesting balanced.
    ArgumentSection(StorageLibrary::ArchiveReader& reader, const char* name)
        : m_reader(reader), m_bEntered(reader.IsLoaded() && reader.EnterSection(name)) {}
    ~ArgumentSection() {
        if (m_bEntered) m_reader.LeaveSection();
    }
    explicit operator bool() const { return m_bEntered; }

private:
    StorageLibrary::ArchiveReader& m_reader;
    bool m_bEntered;
};

// Wraps the object's own archive output in the section named after its argument position, which is
// the layout the ReadArgument overloads enter.
template <class T>
void WriteSection(ParameterEncoder& out, int position, T& object) {
    StorageLibrary::ArchiveWriter& writer = out.Writer();
    writer.BeginSection(out.ArgName(position));
    object.WriteSelf(writer);
    writer.EndSection();
}

}  // namespace

// ---------------------------------------------------------------- arguments

bool HasElement(const StorageLibrary::ArchiveReader& reader, const char* name) {
    // False when there is no current element; otherwise this checks only the direct children of
    // the current element.
    const XmlLibrary::Element* current = reader.GetCurrentElement();
    return current && !current->GetChild(name, 0)->IsNull();
}

void WriteArgument(ParameterEncoder& out, int position, Rect& rect) { WriteSection(out, position, rect); }
void WriteArgument(ParameterEncoder& out, int position, Graphics2D::Bitmap& bitmap) {
    WriteSection(out, position, bitmap);
}
void WriteArgument(ParameterEncoder& out, int position, Zel::Image& image) { WriteSection(out, position, image); }

bool ReadArgument(ParameterDecoder& in, int position, Rect& rect) {
    StorageLibrary::ArchiveReader& reader = in.Reader();
    ArgumentSection section(reader, in.ArgName(position));
    // Rectangle is entered and left again only to test that it exists; ReadSelf then reads from
    // the argument section.
    if (!section || !reader.EnterSection("Rectangle")) return false;
    reader.LeaveSection();
    Rect read;
    try {
        // A malformed rectangle throws, which becomes false; rect is assigned only after a full
        // read, so it keeps its old value on failure.
        read.ReadSelf(reader);  // orders the corners
    } catch (const Debug::ErrorReport&) {
        return false;
    }
    rect = read;
    return true;
}

bool ReadArgument(ParameterDecoder& in, int position, Graphics2D::Bitmap& bitmap) {
    StorageLibrary::ArchiveReader& reader = in.Reader();
    ArgumentSection section(reader, in.ArgName(position));
    if (!section) return false;
    unsigned width = 0, height = 0;
    reader.Read("Width", width);
    reader.Read("Height", height);
    // -1 read as unsigned is 4294967295, and the checks are skipped only when both sizes are -1; a
    // size such as 4294967295 x 2 is still checked.
    if (width != 4294967295u || height != 4294967295u) {  // -1 x -1 is a bitmap without pixels
        const std::uint64_t pixels = std::uint64_t(width) * height;  // no overflow: both fit 32 bits
        // E.g. 640 x 480 must arrive with 921600 bytes of pixel text before ReadSelf may allocate.
        // The cap also keeps pixels * 3 within kMaxBytes.
        if (pixels > Graphics2D::Bitmap::kMaxBytes / 3 || !HoldsBlock(reader, "Data", pixels * 3)) {
            Debug::Trace("RemoteDisplay: a bitmap of %u x %u without its pixels is refused", width, height);
            return false;
        }
    }
    return bitmap.ReadSelf(reader);
}

bool ReadArgument(ParameterDecoder& in, int position, Zel::RgbColorImage& image) {
    StorageLibrary::ArchiveReader& reader = in.Reader();
    ArgumentSection section(reader, in.ArgName(position));
    if (!section) return false;
    {
        // The inner scope leaves ZelImage again before ReadSelf, so the read starts from the
        // argument section, as WriteSection wrote it.
        ArgumentSection inner(reader, "ZelImage");
        if (!inner) return false;
        std::string typeName;
        unsigned width = 0, height = 0, channels = 0;
        reader.Read("TypeName", typeName);
        reader.Read("Width", width);
        reader.Read("Height", height);
        reader.Read("ChannelPerPixel", channels);
        const std::uint64_t pixels = std::uint64_t(width) * height;
        // Only an image of the target's type with three channels passes; the pixel cap keeps
        // pixels * 3 within kMaxPixelElements.
        if (typeName != image.TypeName() || channels != 3 || pixels > Zel::kMaxPixelElements / 3 ||
            !HoldsBlock(reader, "PixelData", pixels * 3)) {
            Debug::Trace("RemoteDisplay: an image \"%s\" of %u x %u x %u without its pixels is refused",
                         Debug::Escaped(typeName).c_str(), width, height, channels);
            return false;
        }
    }
    // Reading into a temporary means a refused or failed read leaves image as it was.
    Zel::RgbColorImage read;
    if (!read.ReadSelf(reader)) return false;
    return image.Copy(read);
}

// ---------------------------------------------------------------- implementations

bool RemoteDisplayImplementation::Intercept(const char*, ParameterDecoder&, ParameterEncoder&) { return false; }
// Neither implementation intercepts anything: each returns false for every method name.
bool ImageFileListImplementation::Intercept(const char*, ParameterDecoder&, ParameterEncoder&) { return false; }

// ---------------------------------------------------------------- RemoteDisplayInterface

RemoteDisplayInterface::RemoteDisplayInterface(RpcLibrary::Client& client) : DisplayInterfaceBase(client) {}

// Only the implementation side fills the method table; the client constructor leaves it empty.
RemoteDisplayInterface::RemoteDisplayInterface(RemoteDisplayImplementation* implementation, bool owns)
    : DisplayInterfaceBase(implementation, owns) {
    FillMethodTable();
}

// These names must match the ones the client methods pass to Call, including the spelling
// DrawAndGetForcusRect.
void RemoteDisplayInterface::FillMethodTable() {
    AddMethod("Open", &RemoteDisplayInterface::DoOpen);
    AddMethod("Close", &RemoteDisplayInterface::DoClose);
    AddMethod("Draw", &RemoteDisplayInterface::DoDraw);
    AddMethod("DrawAndGetForcusRect", &RemoteDisplayInterface::DoDrawAndGetForcusRect);
    AddMethod("GetWindowLocation", &RemoteDisplayInterface::DoGetWindowLocation);
    AddMethod("SetWindowLocation", &RemoteDisplayInterface::DoSetWindowLocation);
    AddMethod("CopyImageOnDisplayTo", &RemoteDisplayInterface::DoCopyImageOnDisplayTo);
}

void RemoteDisplayInterface::Open(std::string& caption, int mode) {
    // The count covers every argument position used in either direction, e.g. 1 for
    // GetWindowLocation, whose only argument comes back in the reply.
    Call(
        "Open", 2,
        [&](ParameterEncoder& p) {
            p.Write(0, caption);
            p.Write(1, mode);
        },
        [](ParameterDecoder&) {});
}

void RemoteDisplayInterface::Close() {
    Call("Close", 0, [](ParameterEncoder&) {}, [](ParameterDecoder&) {});
}

void RemoteDisplayInterface::Draw(Graphics2D::Bitmap& bitmap) {
    Call("Draw", 1, [&](ParameterEncoder& p) { WriteArgument(p, 0, bitmap); }, [](ParameterDecoder&) {});
}

void RemoteDisplayInterface::DrawAndGetForcusRect(Graphics2D::Bitmap& bitmap, Rect& focus) {
    // The focus comes back at position 1, while the bitmap went out at position 0; if it cannot be
    // read, focus keeps its old value.
    Call(
        "DrawAndGetForcusRect", 2, [&](ParameterEncoder& p) { WriteArgument(p, 0, bitmap); },
        [&](ParameterDecoder& d) { ReadArgument(d, 1, focus); });
}

void RemoteDisplayInterface::GetWindowLocation(Rect& location) {
    Call("GetWindowLocation", 1, [](ParameterEncoder&) {}, [&](ParameterDecoder& d) { ReadArgument(d, 0, location); });
}

void RemoteDisplayInterface::SetWindowLocation(Rect& location) {
    Call("SetWindowLocation", 1, [&](ParameterEncoder& p) { WriteArgument(p, 0, location); }, [](ParameterDecoder&) {});
}

void RemoteDisplayInterface::CopyImageOnDisplayTo(Zel::RgbColorImage& image) {
    // image keeps its old pixels when the reply's image fails the checks in ReadArgument.
    Call("CopyImageOnDisplayTo", 1, [](ParameterEncoder&) {}, [&](ParameterDecoder& d) { ReadArgument(d, 0, image); });
}

void RemoteDisplayInterface::DoOpen(ParameterDecoder& in, ParameterEncoder&) {
    std::string caption;
    int mode = 0;
    in.Read(0, caption);
    in.Read(1, mode);
    m_pImplementation->Open(caption, mode);
}

void RemoteDisplayInterface::DoClose(ParameterDecoder&, ParameterEncoder&) { m_pImplementation->Close(); }

void RemoteDisplayInterface::DoDraw(ParameterDecoder& in, ParameterEncoder&) {
    Graphics2D::Bitmap bitmap;
    ReadArgument(in, 0, bitmap);
    m_pImplementation->Draw(bitmap);
}

void RemoteDisplayInterface::DoDrawAndGetForcusRect(ParameterDecoder& in, ParameterEncoder& out) {
    Graphics2D::Bitmap bitmap;
    ReadArgument(in, 0, bitmap);
    Rect focus;
    m_pImplementation->DrawAndGetForcusRect(bitmap, focus);
    // Written at position 1, where the client's decoder for DrawAndGetForcusRect reads it.
    WriteArgument(out, 1, focus);
}

void RemoteDisplayInterface::DoGetWindowLocation(ParameterDecoder&, ParameterEncoder& out) {
    Rect location;
    m_pImplementation->GetWindowLocation(location);
    WriteArgument(out, 0, location);
}

void RemoteDisplayInterface::DoSetWindowLocation(ParameterDecoder& in, ParameterEncoder&) {
    Rect location;
    ReadArgument(in, 0, location);
    m_pImplementation->SetWindowLocation(location);
}

void RemoteDisplayInterface::DoCopyImageOnDisplayTo(ParameterDecoder&, ParameterEncoder& out) {
    Zel::RgbColorImage image;
    m_pImplementation->CopyImageOnDisplayTo(image);
    // Goes through WriteSection, so the image lands in the Arg section that the client's
    // ReadArgument enters before ZelImage.
    WriteArgument(out, 0, image);
}

// ---------------------------------------------------------------- ImageFileListDisplayInterface

ImageFileListDisplayInterface::ImageFileListDisplayInterface(RpcLibrary::Client& client)
    : DisplayInterfaceBase(client) {}

ImageFileListDisplayInterface::ImageFileListDisplayInterface(ImageFileListImplementation* implementation, bool owns)
    : DisplayInterfaceBase(implementation, owns) {
    FillMethodTable();
}

void ImageFileListDisplayInterface::FillMethodTable() {
    AddMethod("Open", &ImageFileListDisplayInterface::DoOpen);
    AddMethod("Close", &ImageFileListDisplayInterface::DoClose);
    AddMethod("AppendFile", &ImageFileListDisplayInterface::DoAppendFile);
    AddMethod("NumberOfFile", &ImageFileListDisplayInterface::DoNumberOfFile);
    AddMethod("CopyFileAtIndexTo", &ImageFileListDisplayInterface::DoCopyFileAtIndexTo);
    AddMethod("CopyNextFileTo", &ImageFileListDisplayInterface::DoCopyNextFileTo);
    AddMethod("GetWindowLocation", &ImageFileListDisplayInterface::DoGetWindowLocation);
    AddMethod("SetWindowLocation", &ImageFileListDisplayInterface::DoSetWindowLocation);
}

void ImageFileListDisplayInterface::Open(std::string& caption) {
    Call("Open", 1, [&](ParameterEncoder& p) { p.Write(0, caption); }, [](ParameterDecoder&) {});
}

void ImageFileListDisplayInterface::Close() {
    Call("Close", 0, [](ParameterEncoder&) {}, [](ParameterDecoder&) {});
}

void ImageFileListDisplayInterface::AppendFile(std::string& name) {
    Call("AppendFile", 1, [&](ParameterEncoder& p) { p.Write(0, name); }, [](ParameterDecoder&) {});
}

unsigned int ImageFileListDisplayInterface::NumberOfFile() {
    unsigned int count = 0;
    Call("NumberOfFile", 0, [](ParameterEncoder&) {}, [&](ParameterDecoder& d) {
        // A reply without a Return element, or one whose Return cannot be read, counts as 0 files.
        if (!HasElement(d.Reader(), "Return") || !d.ReadReturn(count)) count = 0;
    });
    return count;
}

bool ImageFileListDisplayInterface::CopyFileAtIndexTo(unsigned int index, std::string& name) {
    bool present = false;
    Call("CopyFileAtIndexTo", 2, [&](ParameterEncoder& p) { p.Write(0, index); },
         [&](ParameterDecoder& d) { present = HasElement(d.Reader(), d.ArgName(1)) && d.Read(1, name); });
    if (!present) name.clear();
    return present;
}

void ImageFileListDisplayInterface::CopyNextFileTo(std::string& name) {
    Call("CopyNextFileTo", 1, [](ParameterEncoder&) {}, [&](ParameterDecoder& d) {
        // A reply without argument 0, or one that fails to read, leaves name empty.
        if (!HasElement(d.Reader(), d.ArgName(0)) || !d.Read(0, name)) name.clear();
    });
}

void ImageFileListDisplayInterface::GetWindowLocation(Rect& location) {
    Call("GetWindowLocation", 1, [](ParameterEncoder&) {}, [&](ParameterDecoder& d) { ReadArgument(d, 0, location); });
}

void ImageFileListDisplayInterface::SetWindowLocation(Rect& location) {
    Call("SetWindowLocation", 1, [&](ParameterEncoder& p) { WriteArgument(p, 0, location); }, [](ParameterDecoder&) {});
}

void ImageFileListDisplayInterface::DoOpen(ParameterDecoder& in, ParameterEncoder&) {
    std::string caption;
    in.Read(0, caption);
    m_pImplementation->Open(caption);
}

void ImageFileListDisplayInterface::DoClose(ParameterDecoder&, ParameterEncoder&) { m_pImplementation->Close(); }

void ImageFileListDisplayInterface::DoAppendFile(ParameterDecoder& in, ParameterEncoder&) {
    std::string name;
    in.Read(0, name);
    m_pImplementation->AppendFile(name);
}

void ImageFileListDisplayInterface::DoNumberOfFile(ParameterDecoder&, ParameterEncoder& out) {
    // The count travels as the Return value rather than as a numbered argument, which is what
    // NumberOfFile checks for.
    out.WriteReturn(m_pImplementation->NumberOfFile());
}

void ImageFileListDisplayInterface::DoCopyFileAtIndexTo(ParameterDecoder& in, ParameterEncoder& out) {
    unsigned int index = 0;
    in.Read(0, index);
    std::string name;
    m_pImplementation->CopyFileAtIndexTo(index, name);
    out.Write(1, name);
}

void ImageFileListDisplayInterface::DoCopyNextFileTo(ParameterDecoder&, ParameterEncoder& out) {
    std::string name;
    m_pImplementation->CopyNextFileTo(name);
    // Argument 0 is written on every call, even when the name is empty.
    out.Write(0, name);
}

void ImageFileListDisplayInterface::DoGetWindowLocation(ParameterDecoder&, ParameterEncoder& out) {
    Rect location;
    m_pImplementation->GetWindowLocation(location);
    WriteArgument(out, 0, location);
}

void ImageFileListDisplayInterface::DoSetWindowLocation(ParameterDecoder& in, ParameterEncoder&) {
    Rect location;
    ReadArgument(in, 0, location);
    m_pImplementation->SetWindowLocation(location);
}

}  // namespace RemoteDisplay
