// RemoteDisplay: the two interfaces of the display server, over RpcLibrary.
//
// Promises:
// - RemoteDisplayInterface ("RemoteDisplayInterface") and
//   ImageFileListDisplayInterface ("ImageFileListDisplayInterface") carry
//   one remote call per method. Arguments are "Arg%d" by position over all
//   parameters; texts and integers are named values (escaped by the archive
//   writer, so any text arrives intact), objects are sections holding their
//   archive form. The call's NumberOfParameter is the method's parameter
//   count.
// - Replies are outside input. A section missing from a reply leaves the
//   output argument unchanged; so does a rectangle without its "Rectangle"
//   section and an image that does not describe an image of the output's
//   kind whose pixels are really in the reply (it is refused before any
//   storage is had for it). A rectangle read is ordered. A missing text or
//   number reads as "" or 0.
// - The serving side: an interface made over an implementation answers the
//   calls through its method table; Clone gives every service its own
//   implementation's clone. On the calling side the table is empty.
// - Failed calls throw Debug::ErrorReport (RpcLibrary).
//
// Ownership: an interface owns its implementation when told so (clones
// always do). The calling side's interfaces belong to their RpcLibrary
// client.
//
// Threads: calls of one interface are serialised by its call lock; the
// serving side runs on its service's thread.
#pragma once

#include <map>
#include <string>

#include "Adt.h"
#include "Graphics2D.h"
#include "Image.h"
#include "RpcLibrary.h"

namespace RemoteDisplay {

using Rect = Adt::Rectangle<unsigned int>;

// What a display server does for one service of "RemoteDisplayInterface".
class RemoteDisplayImplementation {
public:
    virtual ~RemoteDisplayImplementation() = default;
    virtual RemoteDisplayImplementation* Clone() = 0;
    // Sees every call first; true when it wrote the reply itself, and the
    // method is then not run.
    virtual bool Intercept(const char* method, RpcLibrary::ParameterDecoder& in, RpcLibrary::ParameterEncoder& out);
    virtual void Open(const std::string& caption, int mode) = 0;
    virtual void Close() = 0;
    virtual void Draw(Graphics2D::Bitmap& bitmap) = 0;
    virtual void DrawAndGetForcusRect(Graphics2D::Bitmap& bitmap, Rect& focus) = 0;
    virtual void GetWindowLocation(Rect& location) = 0;
    virtual void SetWindowLocation(Rect& location) = 0;
    virtual void CopyImageOnDisplayTo(Zel::RgbColorImage& image) = 0;
};

// What a display server does for one service of "ImageFileListDisplayInterface".
class ImageFileListImplementation {
public:
    virtual ~ImageFileListImplementation() = default;
    virtual ImageFileListImplementation* Clone() = 0;
    virtual bool Intercept(const char* method, RpcLibrary::ParameterDecoder& in, RpcLibrary::ParameterEncoder& out);
    virtual void Open(const std::string& caption) = 0;
    virtual void Close() = 0;
    virtual void AppendFile(const std::string& name) = 0;
    virtual unsigned int NumberOfFile() = 0;
    virtual void CopyFileAtIndexTo(unsigned int index, std::string& name) = 0;
    virtual void CopyNextFileTo(std::string& name) = 0;
    virtual void GetWindowLocation(Rect& location) = 0;
    virtual void SetWindowLocation(Rect& location) = 0;
};

// The shared frame of both interfaces: the implementation, its ownership
// and the method table.
template <class Implementation, class Self>
class DisplayInterfaceBase : public RpcLibrary::Interface {
public:
    using MethodCallBack = void (Self::*)(RpcLibrary::ParameterDecoder&, RpcLibrary::ParameterEncoder&);

    DisplayInterfaceBase() = default;
    explicit DisplayInterfaceBase(RpcLibrary::Client& client) : Interface(client) {}
    DisplayInterfaceBase(Implementation* implementation, bool owns)
        : m_bOwnsImplementation(owns), m_pImplementation(implementation) {}
    ~DisplayInterfaceBase() override {
        if (m_bOwnsImplementation) delete m_pImplementation;
    }

    void InvokeMethod(const char* methodName, RpcLibrary::ParameterDecoder& in,
                      RpcLibrary::ParameterEncoder& out) override {
        const auto found = m_Methods.find(methodName ? methodName : "");
        if (found == m_Methods.end() || !m_pImplementation) {
            Debug::Trace("InvokeMethod Method ->%s does not exist", Debug::Escaped(methodName).c_str());
            return;
        }
        if (m_pImplementation->Intercept(methodName, in, out)) return;
        (static_cast<Self*>(this)->*found->second)(in, out);
    }

    Interface* Clone() override {
        Self* clone = new Self;
        clone->m_Methods = m_Methods;
        clone->m_pImplementation = m_pImplementation ? m_pImplementation->Clone() : nullptr;
        clone->m_bOwnsImplementation = true;
        return clone;
    }

    Implementation* GetImplementation() const { return m_pImplementation; }
    size_t NumberOfMethod() const { return m_Methods.size(); }

protected:
    void AddMethod(const char* name, MethodCallBack handler) { m_Methods[name] = handler; }

    bool m_bOwnsImplementation = false;
    Implementation* m_pImplementation = nullptr;
    std::map<std::string, MethodCallBack> m_Methods;
};

class RemoteDisplayInterface : public DisplayInterfaceBase<RemoteDisplayImplementation, RemoteDisplayInterface> {
public:
    RemoteDisplayInterface() = default;
    explicit RemoteDisplayInterface(RpcLibrary::Client& client);  // calling side
    // Serving side, answering through implementation.
    explicit RemoteDisplayInterface(RemoteDisplayImplementation* implementation, bool owns = true);

    const char* Name() override { return "RemoteDisplayInterface"; }

    // Calling side.
    void Open(std::string& caption, int mode);
    void Close();
    void Draw(Graphics2D::Bitmap& bitmap);
    void DrawAndGetForcusRect(Graphics2D::Bitmap& bitmap, Rect& focus);
    void GetWindowLocation(Rect& location);
    void SetWindowLocation(Rect& location);
    void CopyImageOnDisplayTo(Zel::RgbColorImage& image);

private:
    void FillMethodTable();
    void DoOpen(RpcLibrary::ParameterDecoder& in, RpcLibrary::ParameterEncoder& out);
    void DoClose(RpcLibrary::ParameterDecoder& in, RpcLibrary::ParameterEncoder& out);
    void DoDraw(RpcLibrary::ParameterDecoder& in, RpcLibrary::ParameterEncoder& out);
    void DoDrawAndGetForcusRect(RpcLibrary::ParameterDecoder& in, RpcLibrary::ParameterEncoder& out);
    void DoGetWindowLocation(RpcLibrary::ParameterDecoder& in, RpcLibrary::ParameterEncoder& out);
    void DoSetWindowLocation(RpcLibrary::ParameterDecoder& in, RpcLibrary::ParameterEncoder& out);
    void DoCopyImageOnDisplayTo(RpcLibrary::ParameterDecoder& in, RpcLibrary::ParameterEncoder& out);
};

class ImageFileListDisplayInterface
    : public DisplayInterfaceBase<ImageFileListImplementation, ImageFileListDisplayInterface> {
public:
    ImageFileListDisplayInterface() = default;
    explicit ImageFileListDisplayInterface(RpcLibrary::Client& client);
    explicit ImageFileListDisplayInterface(ImageFileListImplementation* implementation, bool owns = true);

    const char* Name() override { return "ImageFileListDisplayInterface"; }

    void Open(std::string& caption);
    void Close();
    void AppendFile(std::string& name);
    // 0 when the reply holds no readable count.
    unsigned int NumberOfFile();
    // False when the reply holds no name (name is then "").
    bool CopyFileAtIndexTo(unsigned int index, std::string& name);
    void CopyNextFileTo(std::string& name);
    void GetWindowLocation(Rect& location);
    void SetWindowLocation(Rect& location);

private:
    void FillMethodTable();
    void DoOpen(RpcLibrary::ParameterDecoder& in, RpcLibrary::ParameterEncoder& out);
    void DoClose(RpcLibrary::ParameterDecoder& in, RpcLibrary::ParameterEncoder& out);
    void DoAppendFile(RpcLibrary::ParameterDecoder& in, RpcLibrary::ParameterEncoder& out);
    void DoNumberOfFile(RpcLibrary::ParameterDecoder& in, RpcLibrary::ParameterEncoder& out);
    void DoCopyFileAtIndexTo(RpcLibrary::ParameterDecoder& in, RpcLibrary::ParameterEncoder& out);
    void DoCopyNextFileTo(RpcLibrary::ParameterDecoder& in, RpcLibrary::ParameterEncoder& out);
    void DoGetWindowLocation(RpcLibrary::ParameterDecoder& in, RpcLibrary::ParameterEncoder& out);
    void DoSetWindowLocation(RpcLibrary::ParameterDecoder& in, RpcLibrary::ParameterEncoder& out);
};

// True when the reader's current section has an element of that name (the
// reader itself reads a missing one as 0 or "").
bool HasElement(const StorageLibrary::ArchiveReader& reader, const char* name);

// Argument sections: the object's archive form inside "Arg<position>".
void WriteArgument(RpcLibrary::ParameterEncoder& out, int position, Rect& rect);
void WriteArgument(RpcLibrary::ParameterEncoder& out, int position, Graphics2D::Bitmap& bitmap);
void WriteArgument(RpcLibrary::ParameterEncoder& out, int position, Zel::Image& image);
// False, and the object unchanged, when the section is missing or unusable.
bool ReadArgument(RpcLibrary::ParameterDecoder& in, int position, Rect& rect);
bool ReadArgument(RpcLibrary::ParameterDecoder& in, int position, Graphics2D::Bitmap& bitmap);
bool ReadArgument(RpcLibrary::ParameterDecoder& in, int position, Zel::RgbColorImage& image);

}  // namespace RemoteDisplay
