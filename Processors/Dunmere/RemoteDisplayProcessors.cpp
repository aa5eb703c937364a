#include "RemoteDisplayProcessors.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <type_traits>

#include "Debug.h"
#include "DisplayProcessors.h"
#include "Image.h"
#include "MetaData.h"
#include "RpcLibrary.h"
#include "StorageLibrary.h"

namespace UserInterfaceProcessor {

using RemoteDisplay::ImageFileListDisplayInterface;
using RemoteDisplay::Rect;
using RemoteDisplay::RemoteDisplayInterface;

std::string gServerAddress = "localhost";
int gServerPort = 4000;
int gComTimeOut = 5000;

bool FocusFits(const Rect& focus, const Zel::Image& image) {
    const unsigned left = focus.TopLeft().x, top = focus.TopLeft().y;
    const unsigned right = focus.BottomRight().x, bottom = focus.BottomRight().y;
    // Unsigned differences: a right below its left makes a huge extent.
    return left != right && top != bottom && right - left <= image.Width() && bottom - top <= image.Height() &&
           right <= image.Width() && bottom <= image.Height();
}

namespace {

bool InsideImage(const Rect& focus, const Zel::Image& image) {
    return focus.TopLeft().x <= focus.BottomRight().x && focus.TopLeft().y <= focus.BottomRight().y &&
           focus.BottomRight().x <= image.Width() && focus.BottomRight().y <= image.Height();
}

unsigned TimeOut() { return static_cast<unsigned>(std::max(gComTimeOut, 0)); }

Zel::Image* SmallImage() {
    auto* image = new Zel::RgbColorImage;
    image->Allocate(10, 10);
    return image;
}

// Captions the box from the counter, connects and opens the window; a
// failure leaves the processor without display, traced when failure is set.
template <class T, class OpenWindow>
void Connect(Zel::Processor& self, const char* format, DisplayService<T>& service, OpenWindow open,
             const char* failure = nullptr) {
    const std::string caption = NextCaption(format);
    SetCaption(self, caption);
    try {
        service.Begin([open, caption](T& display) {
            std::string text = caption;
            open(display, text);
        });
    } catch (...) {
        if (failure) Debug::Trace("%s", failure);
    }
}

// Draws the image into bitmap, shows it and asks for the focus rectangle
// (ordered as read). Throws Debug::ErrorReport.
Rect DrawAndAskFocus(Zel::Image& image, Graphics2D::Bitmap& bitmap, DisplayService<RemoteDisplayInterface>& service) {
    Zel::DrawIntoBitmap(image, bitmap);
    Rect focus;
    service.Run([&](RemoteDisplayInterface& display) { display.DrawAndGetForcusRect(bitmap, focus); });
    return focus;
}

// What follows the base's section in a file: the window rectangle, and for
// the file list its names. The server is asked before anything is written,
// so a failed call leaves no half-written section.
template <class T>
bool SaveWindow(bool baseWritten, const char* baseFailure, DisplayService<T>& service,
                StorageLibrary::ArchiveWriter& ar) {
    constexpr bool kFiles = std::is_same<T, ImageFileListDisplayInterface>::value;
    if (!baseWritten) {
        Debug::Trace("%s", baseFailure);
        return false;
    }
    Rect location;
    std::vector<std::string> files;
    try {
        if (T* display = service.Get()) {
            display->GetWindowLocation(location);
            if constexpr (kFiles) {
                const unsigned count = std::min(display->NumberOfFile(), kMaxFileCount);
                std::string name;
                for (unsigned i = 0; i < count && display->CopyFileAtIndexTo(i, name); ++i) files.push_back(name);
            }
        }
    } catch (const Debug::ErrorReport& report) {
        report.Print();
        return false;
    }
    location.WriteSelf(ar);
    if constexpr (kFiles) {
        ar.BeginSection("ImageList");
        ar.Write("FileCount", static_cast<unsigned>(files.size()));
        for (unsigned i = 0; i < files.size(); ++i) ar.Write(i, files[i]);
        ar.EndSection();
    }
    return true;
}

// The file is read whole first, so a failed call leaves the reader where
// the pipeline expects it.
template <class T>
bool LoadWindow(bool baseRead, const char* baseFailure, DisplayService<T>& service, StorageLibrary::ArchiveReader& ar) {
    constexpr bool kFiles = std::is_same<T, ImageFileListDisplayInterface>::value;
    if (!baseRead) {
        Debug::Trace("%s", baseFailure);
        return false;
    }
    try {
        Rect location;
        location.ReadSelf(ar);
        std::vector<std::string> files;
        if (kFiles && ar.EnterSection("ImageList")) {
            unsigned count = 0;
            ar.Read("FileCount", count);
            count = std::min(count, kMaxFileCount);
            std::string name;
            for (unsigned i = 0; i < count; ++i) {
                char element[16];
                snprintf(element, sizeof element, "n%u", i);
                if (!RemoteDisplay::HasElement(ar, element) || !ar.Read(i, name)) break;
                files.push_back(name);
            }
            ar.LeaveSection();
        }
        if (T* display = service.Get()) {
            if constexpr (kFiles) {
                for (std::string& name : files) display->AppendFile(name);
            }
            display->SetWindowLocation(location);
        }
    } catch (const Debug::ErrorReport& report) {
        report.Print();
        return false;
    }
    return true;
}

}  // namespace

// ---------------------------------------------------------------- DisplayService

template <class T>
T* DisplayService<T>::Acquire() {
    T* display = RpcLibrary::AquireRemoteInterface<T>(gServerAddress.c_str(), gServerPort, TimeOut());
    m_pInterface = display;
    if (!display)
        throw Debug::ErrorReport("Processors/Dunmere", __LINE__, "UserInterfaceProcessor: the display server gave no %s",
                                 "interface");
    // The request time-out of 0 would let a hung server hold the step for
    // ever.
    display->GetClient()->SetRequestTimeOut(TimeOut());
    return display;
}

template <class T>
void DisplayService<T>::Begin(OpenWindow open) {
    m_open = std::move(open);
    T* display = Acquire();
    if (m_open) m_open(*display);
}

template <class T>
T& DisplayService<T>::Use() {
    T* display = m_pInterface;
    if (!display)
        throw Debug::ErrorReport("Processors/Dunmere", __LINE__,
                                 "UserInterfaceProcessor: no connection to RpcServer(Pictavo) at %s:%d",
                                 gServerAddress.c_str(), gServerPort);
    return *display;
}

template <class T>
template <class Call>
void DisplayService<T>::Run(Call call) {
    T& display = Use();
    // In call before the stop is looked at, and the stopping thread sets
    // the stop before it looks at the call: one of the two sees the other.
    m_bInCall = true;
    struct Done {
        std::atomic<bool>& inCall;
        ~Done() { inCall = false; }
    } done{m_bInCall};
    if (m_owner.RequestStop())
        throw Debug::ErrorReport("Processors/Dunmere", __LINE__, "UserInterfaceProcessor: no call while %s stops",
                                 m_owner.Name().c_str());
    call(display);
}

template <class T>
void DisplayService<T>::Interrupt() {
    if (!m_bInCall) return;
    T* display = m_pInterface;
    if (!display || !display->GetClient()) return;
    m_bCut = true;
    // The one thread-safe way into the call: its blocked wait or send wakes
    // and fails, and the processor's thread closes the connection.
    display->GetClient()->Shutdown();
}

template <class T>
bool DisplayService<T>::ReconnectIfCut() {
    if (!m_bCut.exchange(false) || !m_pInterface) return true;
    End(true);
    try {
        Begin(m_open);
        return true;
    } catch (const Debug::ErrorReport& report) {
        report.Print();
        return false;
    }
}

template <class T>
void DisplayService<T>::End(bool closeOnlyWhenAlive) {
    T* display = m_pInterface.exchange(nullptr);
    if (!display) return;
    try {
        if (!closeOnlyWhenAlive || display->IsAlive()) display->Close();
    } catch (...) {
    }
    try {
        display->Release();  // the client collection may reuse it from here on
    } catch (...) {
    }
}

template class DisplayService<RemoteDisplayInterface>;
template class DisplayService<ImageFileListDisplayInterface>;

// ---------------------------------------------------------------- UiDisplayThru

UiDisplayThru::UiDisplayThru(bool prototype) {
    Name() = "UiDisplayThru";
    VisualRepresentation().Setup(this, false);
    if (prototype) return;
    const std::string caption = NextCaption("DisplayThru::%d");
    SetCaption(*this, caption);
    if (!AquireInterface(caption.c_str()))
        Debug::Error("UserInterfaceProcessor::UiDisplayThru fail to connect to RpcServer(Pictavo)");
}

UiDisplayThru::~UiDisplayThru() { m_Service.End(true); }

bool UiDisplayThru::AquireInterface(const char* caption) {
    if (m_bAcquired) return true;
    const std::string text = caption ? caption : "";
    try {
        m_Service.Begin([text](RemoteDisplayInterface& display) {
            std::string title = text;
            display.Open(title, 0);
        });
        m_bAcquired = true;
        return true;
    } catch (const Debug::ErrorReport& report) {
        m_bAcquired = m_Service.Get() != nullptr;  // connected, though the window did not open
        report.PopMessage();
        return false;
    }
}

bool UiDisplayThru::BeforeRun() {
    if (!InPlaceProcessor::BeforeRun()) return false;
    m_Service.ReconnectIfCut();
    if (!m_Service.Get()) {
        Debug::Trace("UserInterfaceProcessor::UiDisplayThru::BeforeRun NULL == IRemoteDisplay");
        return false;
    }
    if (!m_Service.Get()->IsAlive()) {
        Debug::Trace("UserInterfaceProcessor::UiDisplayThru::BeforeRun IRemoteDisplay->IsAlive() == false");
        return false;
    }
    return true;
}

void UiDisplayThru::ProcessImage(Zel::Image* image) {
    if (!image) return;
    try {
        const Rect focus = DrawAndAskFocus(*image, m_Bitmap, m_Service);
        if (!InsideImage(focus, *image)) return;
        const int left = static_cast<int>(focus.TopLeft().x), top = static_cast<int>(focus.TopLeft().y);
        const int right = static_cast<int>(focus.BottomRight().x), bottom = static_cast<int>(focus.BottomRight().y);
        image->Overlay().DrawRectangle(left, top, right, bottom);
        if (FocusFits(focus, *image)) {
            auto* rectangles = new Zel::RectangleArrayData;
            rectangles->SetSize(1);
            rectangles->At(0) = Adt::Rectangle<int>(left, top, right, bottom);
            image->MetaDataContainer().Put(rectangles);
        }
    } catch (const Debug::ErrorReport& report) {
        if (RequestStop()) return;  // the stop cut the call: nothing to tell
        report.PopMessage();
        RequestPipelineToStop();
    }
}

void UiDisplayThru::OnStopRequested() {
    InPlaceProcessor::OnStopRequested();
    m_Service.Interrupt();
}

bool UiDisplayThru::WriteSelf(StorageLibrary::ArchiveWriter& ar) {
    return SaveWindow(InPlaceProcessor::WriteSelf(ar),
                      "UiDisplayThru::WriteSelf --> Zel::InPlaceProcessor::WriteSelf(aw) return false", m_Service, ar);
}

bool UiDisplayThru::ReadSelf(StorageLibrary::ArchiveReader& ar) {
    return LoadWindow(InPlaceProcessor::ReadSelf(ar),
                      "UiDisplayThru::ReadSelf --> Zel::InPlaceProcessor::ReadSelf(ar) return false", m_Service, ar);
}

// ---------------------------------------------------------------- UiDisplayTerminal

UiDisplayTerminal::UiDisplayTerminal(bool prototype) {
    Name() = "UiDisplayTerminal";
    ImageConsumer::Create(1);
    VisualRepresentation().Setup(this, false);
    if (prototype) return;
    Connect(*this, "UiDisplayTerminal::%d", m_Service,
            [](RemoteDisplayInterface& display, std::string& caption) { display.Open(caption, 0); });
}

UiDisplayTerminal::~UiDisplayTerminal() { m_Service.End(false); }

void UiDisplayTerminal::Consume(Zel::Image* image) {
    std::unique_ptr<Debug::ErrorReport> failure;
    if (image) {
        try {
            Zel::DrawIntoBitmap(*image, m_Bitmap);
            m_Service.Run([this](RemoteDisplayInterface& display) { display.Draw(m_Bitmap); });
        } catch (const Debug::ErrorReport& report) {
            if (!RequestStop()) failure = std::make_unique<Debug::ErrorReport>(report);  // else the stop cut it
        }
    }
    DeleteImage(image);  // drawn or not
    if (failure) {
        failure->PopMessage();
        RequestPipelineToStop();
    }
}

bool UiDisplayTerminal::BeforeRun() {
    if (!ImageConsumer::BeforeRun()) return false;
    m_Service.ReconnectIfCut();
    return true;
}

void UiDisplayTerminal::OnStopRequested() {
    ImageConsumer::OnStopRequested();
    m_Service.Interrupt();
}

bool UiDisplayTerminal::WriteSelf(StorageLibrary::ArchiveWriter& ar) {
    return SaveWindow(ImageConsumer::WriteSelf(ar),
                      "UiDisplayTerminal::WriteSelf --> Zel::ImageConsumer::WriteSelf(aw) return false", m_Service, ar);
}

bool UiDisplayTerminal::ReadSelf(StorageLibrary::ArchiveReader& ar) {
    return LoadWindow(ImageConsumer::ReadSelf(ar),
                      "UiDisplayTerminal::ReadSelf --> Zel::ImageConsumer::ReadSelf(ar) return false", m_Service, ar);
}

// ---------------------------------------------------------------- UiCropImage

UiCropImage::UiCropImage(bool prototype) {
    Name() = "UiCropImage";
    VisualRepresentation().Setup(this, false);
    if (prototype) return;
    Connect(*this, "UiCropImage::%d", m_Service,
            [](RemoteDisplayInterface& display, std::string& caption) { display.Open(caption, 0); });
}

UiCropImage::~UiCropImage() { m_Service.End(false); }

Zel::Image* UiCropImage::ProcessImage(Zel::Image* image) {
    if (!image) return SmallImage();
    try {
        Rect focus = DrawAndAskFocus(*image, m_Bitmap, m_Service);
        if (FocusFits(focus, *image)) {
            if (Zel::Image* crop = image->Clone(&focus)) return crop;
        }
    } catch (const Debug::ErrorReport& report) {
        if (!RequestStop()) {  // else the stop cut the call: nothing to tell
            report.PopMessage();
            RequestPipelineToStop();  // in a pipeline it does not return
        }
    }
    return SmallImage();
}

bool UiCropImage::BeforeRun() {
    if (!OutOfPlaceProcessor::BeforeRun()) return false;
    m_Service.ReconnectIfCut();
    return true;
}

void UiCropImage::OnStopRequested() {
    OutOfPlaceProcessor::OnStopRequested();
    m_Service.Interrupt();
}

bool UiCropImage::WriteSelf(StorageLibrary::ArchiveWriter& ar) {
    return SaveWindow(OutOfPlaceProcessor::WriteSelf(ar),
                      "UiCropImage::WriteSelf --> Zel::OutOfPlaceProcessor::WriteSelf(aw) return false", m_Service, ar);
}

bool UiCropImage::ReadSelf(StorageLibrary::ArchiveReader& ar) {
    return LoadWindow(OutOfPlaceProcessor::ReadSelf(ar),
                      "UiCropImage::ReadSelf --> Zel::OutOfPlaceProcessor::ReadSelf(ar) return false", m_Service, ar);
}

// ---------------------------------------------------------------- UiImageProvider

UiImageProvider::UiImageProvider(bool prototype) {
    Name() = "UiImageProvider";
    VisualRepresentation().Setup(this, false);
    if (prototype) return;
    Connect(*this, "UiImageProvider::%d", m_Service,
            [](RemoteDisplayInterface& display, std::string& caption) { display.Open(caption, 2); },
            "UiImageProvider: fail to Aquire remote interface");
}

UiImageProvider::~UiImageProvider() { m_Service.End(false); }

Zel::Image* UiImageProvider::Produce() {
    std::unique_ptr<Zel::RgbColorImage> image(new Zel::RgbColorImage);
    image->Allocate(2, 2);
    try {
        m_Service.Run([&](RemoteDisplayInterface& display) { display.CopyImageOnDisplayTo(*image); });
    } catch (const Debug::ErrorReport&) {
        if (RequestStop()) return nullptr;  // the stop cut the call
        throw;
    }
    return image.release();
}

bool UiImageProvider::BeforeRun() {
    if (!ImageProducer::BeforeRun()) return false;
    m_Service.ReconnectIfCut();
    return true;
}

void UiImageProvider::OnStopRequested() {
    ImageProducer::OnStopRequested();
    m_Service.Interrupt();
}

bool UiImageProvider::WriteSelf(StorageLibrary::ArchiveWriter& ar) {
    return SaveWindow(ImageProducer::WriteSelf(ar),
                      "UiImageProvider::WriteSelf --> Zel::ImageProducer::WriteSelf(aw) return false", m_Service, ar);
}

bool UiImageProvider::ReadSelf(StorageLibrary::ArchiveReader& ar) {
    return LoadWindow(ImageProducer::ReadSelf(ar),
                      "UiImageProvider::ReadSelf --> Zel::ImageProducer::ReadSelf(ar) return false", m_Service, ar);
}

// ---------------------------------------------------------------- UiImageFileProvider

UiImageFileProvider::UiImageFileProvider(bool prototype) {
    Name() = "UiImageFileProvider";
    VisualRepresentation().Setup(this, false);
    if (prototype) return;
    Connect(*this, "UiImageFileProvider::%d", m_Service,
            [](ImageFileListDisplayInterface& files, std::string& caption) { files.Open(caption); },
            "UiImageFileProvider: fail to Aquire remote interface");
}

UiImageFileProvider::~UiImageFileProvider() { m_Service.End(false); }

Zel::Image* UiImageFileProvider::Produce() {
    std::string name;
    try {
        m_Service.Run([&](ImageFileListDisplayInterface& files) { files.CopyNextFileTo(name); });
    } catch (const Debug::ErrorReport&) {
        if (!RequestStop()) throw;  // else the stop cut the call
    }
    return nullptr;
}

bool UiImageFileProvider::BeforeRun() {
    if (!ImageProducer::BeforeRun()) return false;
    m_Service.ReconnectIfCut();
    return true;
}

void UiImageFileProvider::OnStopRequested() {
    ImageProducer::OnStopRequested();
    m_Service.Interrupt();
}

bool UiImageFileProvider::WriteSelf(StorageLibrary::ArchiveWriter& ar) {
    return SaveWindow(ImageProducer::WriteSelf(ar),
                      "UiImageFileProvider::WriteSelf --> Zel::ImageProducer::WriteSelf(aw) return false", m_Service,
                      ar);
}

bool UiImageFileProvider::ReadSelf(StorageLibrary::ArchiveReader& ar) {
    return LoadWindow(ImageProducer::ReadSelf(ar),
                      "UiImageFileProvider::ReadSelf --> Zel::ImageProducer::ReadSelf(ar) return false", m_Service,
                      ar);
}

}  // namespace UserInterfaceProcessor
