// Dunmere's remote display processors: they show and fetch images through
// the display server, each over a service of its own. None is registered
// (their names are those of the window processors); code names them.
//
// Promises:
// - A prototype (made with true) has a name (and the terminal its input)
//   and no connection. Every other instance takes a caption numbered from
//   g_iCounter, connects at (gServerAddress, gServerPort) and opens its
//   window; without a server it exists without display: UiDisplayThru
//   refuses to run, the others fail at their first call. Nothing reconnects.
// - Every call waits at most gComTimeOut ms for its reply, so a server that
//   never answers cannot hold a step for ever. A stop ends a call in
//   progress at once, quietly, by shutting its connection down (and a call
//   is not begun once the stop was signalled); the processor then begins a
//   new service and opens its window again before its next run. Nothing
//   else reconnects.
// - A focus rectangle from the server is used only when it lies inside the
//   image: then it is drawn on the overlay, and when its sides are apart
//   and its extent fits (FocusFits) it becomes the image's one
//   RectangleArrayData, or the crop's region. The crop gives a 10 x 10
//   image otherwise.
// - A failed call while running: the display processors and the crop show
//   the error and stop their pipeline (the terminal drops its image first);
//   the providers let it reach the run loop. A call failed by a stop is
//   neither shown nor passed on.
// - Saving asks the server first and writes only when every answer came:
//   the window rectangle, and for the file provider "ImageList" with
//   "FileCount" and the names. Loading reads the file first (at most
//   kMaxFileCount names, as far as they are present), then tells the server.
//
// Ownership: each processor holds its interface until it is destroyed; the
// interface belongs to RpcLibrary's client collection.
//
// Threads: ProcessImage, Consume and Produce run on the processor's thread;
// construction, persistence, BeforeRun and destruction on the editing
// thread, while it is stopped. A stop's wake-up (OnStopRequested) comes on
// the stopping thread and touches only the service's atomics and its
// connection's Shutdown. The globals are read at construction.
#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "Graphics2D.h"
#include "ProcessorFamilies.h"
#include "RemoteDisplay.h"

namespace UserInterfaceProcessor {

extern std::string gServerAddress;  // "localhost"
extern int gServerPort;             // 4000
extern int gComTimeOut;             // 5000 ms

// The most file names a pipeline file or a server may give.
constexpr unsigned kMaxFileCount = 10000;

// Inside the image, ordered, sides apart, extent within the image's size.
bool FocusFits(const RemoteDisplay::Rect& focus, const Zel::Image& image);

// One processor's service of the display server.
template <class T>
class DisplayService {
public:
    using OpenWindow = std::function<void(T&)>;

    explicit DisplayService(const Zel::Worker& owner) : m_owner(owner) {}
    T* Get() const { return m_pInterface; }
    // Connects at the globals; throws Debug::ErrorReport.
    T* Acquire();
    // Acquire, then open(interface); open is kept for a reconnection.
    // Throws Debug::ErrorReport.
    void Begin(OpenWindow open);
    // The interface; Debug::ErrorReport when there is none.
    T& Use();
    // One call on the processor's thread, call(interface), which a stop can
    // cut (Interrupt); none is begun once the owner's stop was signalled.
    // Throws Debug::ErrorReport.
    template <class Call>
    void Run(Call call);
    // On the stopping thread: a call in progress ends at once.
    void Interrupt();
    // Before a run: a service cut by a stop is ended and begun anew (Begin
    // with the kept open). False, traced, when that fails: no interface.
    bool ReconnectIfCut();
    // Close (only when alive, if asked so), then Release; quiet.
    void End(bool closeOnlyWhenAlive);

private:
    const Zel::Worker& m_owner;
    std::atomic<T*> m_pInterface{nullptr};
    OpenWindow m_open;
    std::atomic<bool> m_bInCall{false};
    std::atomic<bool> m_bCut{false};
};

class UiDisplayThru : public Zel::InPlaceProcessor {
public:
    explicit UiDisplayThru(bool prototype = false);
    ~UiDisplayThru() override;
    Zel::Processor* New() override { return new UiDisplayThru(false); }
    bool AquireInterface(const char* caption);
    bool BeforeRun() override;
    bool AfterStop() override { return true; }
    void ProcessImage(Zel::Image* image) override;
    bool WriteSelf(StorageLibrary::ArchiveWriter& ar) override;
    bool ReadSelf(StorageLibrary::ArchiveReader& ar) override;
    RemoteDisplay::RemoteDisplayInterface* Display() const { return m_Service.Get(); }

protected:
    void OnStopRequested() override;

private:
    DisplayService<RemoteDisplay::RemoteDisplayInterface> m_Service{*this};
    bool m_bAcquired = false;
    Graphics2D::Bitmap m_Bitmap;
};

class UiDisplayTerminal : public Zel::ImageConsumer {
public:
    explicit UiDisplayTerminal(bool prototype = false);
    ~UiDisplayTerminal() override;
    Zel::Processor* New() override { return new UiDisplayTerminal(false); }
    void Consume(Zel::Image* image) override;
    bool BeforeRun() override;
    bool WriteSelf(StorageLibrary::ArchiveWriter& ar) override;
    bool ReadSelf(StorageLibrary::ArchiveReader& ar) override;
    RemoteDisplay::RemoteDisplayInterface* Display() const { return m_Service.Get(); }

protected:
    void OnStopRequested() override;

private:
    DisplayService<RemoteDisplay::RemoteDisplayInterface> m_Service{*this};
    Graphics2D::Bitmap m_Bitmap;
};

class UiCropImage : public Zel::OutOfPlaceProcessor {
public:
    explicit UiCropImage(bool prototype = false);
    ~UiCropImage() override;
    Zel::Processor* New() override { return new UiCropImage(false); }
    Zel::Image* ProcessImage(Zel::Image* image) override;
    bool BeforeRun() override;
    bool WriteSelf(StorageLibrary::ArchiveWriter& ar) override;
    bool ReadSelf(StorageLibrary::ArchiveReader& ar) override;
    RemoteDisplay::RemoteDisplayInterface* Display() const { return m_Service.Get(); }

protected:
    void OnStopRequested() override;

private:
    DisplayService<RemoteDisplay::RemoteDisplayInterface> m_Service{*this};
    Graphics2D::Bitmap m_Bitmap;
};

class UiImageProvider : public Zel::ImageProducer {
public:
    explicit UiImageProvider(bool prototype = false);
    ~UiImageProvider() override;
    Zel::Processor* New() override { return new UiImageProvider(false); }
    Zel::Image* Produce() override;
    bool BeforeRun() override;
    bool WriteSelf(StorageLibrary::ArchiveWriter& ar) override;
    bool ReadSelf(StorageLibrary::ArchiveReader& ar) override;
    RemoteDisplay::RemoteDisplayInterface* Display() const { return m_Service.Get(); }

protected:
    void OnStopRequested() override;

private:
    DisplayService<RemoteDisplay::RemoteDisplayInterface> m_Service{*this};
};

class UiImageFileProvider : public Zel::ImageProducer {
public:
    explicit UiImageFileProvider(bool prototype = false);
    ~UiImageFileProvider() override;
    Zel::Processor* New() override { return new UiImageFileProvider(false); }
    // Moves the server's list on by one file; gives no image.
    Zel::Image* Produce() override;
    bool BeforeRun() override;
    bool WriteSelf(StorageLibrary::ArchiveWriter& ar) override;
    bool ReadSelf(StorageLibrary::ArchiveReader& ar) override;
    RemoteDisplay::ImageFileListDisplayInterface* Display() const { return m_Service.Get(); }

protected:
    void OnStopRequested() override;

private:
    DisplayService<RemoteDisplay::ImageFileListDisplayInterface> m_Service{*this};
};

}  // namespace UserInterfaceProcessor
