// Nestova: the file-reader library. "ImageFileReader" produces its listed
// picture files one after another, round and round, one RGB image per cycle,
// read through the core's codec helper (OpenCV's codecs when the helper is
// missing); "FFMpegFileReader" produces a movie's frames and starts over at
// its end. A reader with no file, or a movie it cannot open, refuses to run
// (BeforeRun false, traced with its name), so its pipeline does not start.
// Both have one output port and save exactly the values of the core's
// reader templates. What needs OpenCV lives in the module NestovaMedia,
// loaded on first use (NestovaMedia.h).

#include <dlfcn.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Debug.h"
#include "DynamicLoadLibrary.h"
#include "Image.h"
#include "NestovaMedia.h"
#include "PictureHeader.h"
#include "SimpleFileUtils.h"
#include "ImageFileIo.h"
#include "Port.h"
#include "Processor.h"
#include "StorageLibrary.h"
#include "System.h"

namespace {

// The media module's entry points, found on first use; all null when the
// module cannot be loaded (traced once).
struct Media {
    NestovaMedia::OpenMovieFunction openMovie = nullptr;
    NestovaMedia::NextFrameFunction nextFrame = nullptr;
    NestovaMedia::CloseMovieFunction closeMovie = nullptr;
    NestovaMedia::DecodePictureFunction decodePicture = nullptr;
};

// Nothing here has a destructor: the library may be stopped from the core's
// static destructors, after this plug-in's own would have run.
std::mutex g_mediaLock;
Media g_media;
bool g_bMediaTried = false;

// "<bundle>/Contents/Resources/NestovaMedia" beside this plug-in's
// "<bundle>/Contents/MacOS/Nestova".
std::string MediaPath() {
    return DynamicLoadLibrary::ResourceOfModule(reinterpret_cast<const void*>(&MediaPath), "NestovaMedia");
}

const Media* LoadedMedia() {
    std::lock_guard<std::mutex> hold(g_mediaLock);
    if (!g_bMediaTried) {
        g_bMediaTried = true;
        const std::string path = MediaPath();
        // Once loaded, the module stays for the life of the process: OpenCV's
        // libraries are not made to be unloaded (what they keep would be
        // lost with them).
        void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
        const char* why = module ? "it lacks an entry point" : dlerror();
        auto find = [&](const char* name) { return module ? dlsym(module, name) : nullptr; };
        Media media;
        media.openMovie = reinterpret_cast<NestovaMedia::OpenMovieFunction>(find(NestovaMedia::kOpenMovie));
        media.nextFrame = reinterpret_cast<NestovaMedia::NextFrameFunction>(find(NestovaMedia::kNextFrame));
        media.closeMovie = reinterpret_cast<NestovaMedia::CloseMovieFunction>(find(NestovaMedia::kCloseMovie));
        media.decodePicture =
            reinterpret_cast<NestovaMedia::DecodePictureFunction>(find(NestovaMedia::kDecodePicture));
        if (media.openMovie && media.nextFrame && media.closeMovie && media.decodePicture) {
            g_media = media;
        } else {
            Debug::Trace("Nestova: can't load its media module %s: %s", path.c_str(), why ? why : "");
        }
    }
    return g_media.openMovie ? &g_media : nullptr;
}

// The plug-in stops: a new start looks for the module again.
void ForgetMedia() {
    std::lock_guard<std::mutex> hold(g_mediaLock);
    g_media = Media();
    g_bMediaTried = false;
}

// A picture file decoded by OpenCV when the codec helper is missing, with
// the helper's care: only a regular file is read (a named pipe would block),
// and a header claiming more pixels than an image may hold is refused before
// anything is decoded. A new RGB image, or null.
Zel::Image* DecodePicture(const std::string& path) {
    std::vector<unsigned char> bytes;
    std::string why;
    if (!SimpleFileUtils::ReadRegularFile(path.c_str(), std::size_t(1) << 30, bytes, &why)) {
        Debug::Trace("Nestova::ImageFileReader %s: %s", path.c_str(), why.c_str());
        return nullptr;
    }
    Morvane::PictureSize size;
    if (!Morvane::ReadPictureSize(bytes.data(), bytes.size(), size) || size.width == 0 || size.height == 0 ||
        size.width > Zel::kMaxPixelElements || size.height > Zel::kMaxPixelElements ||
        size.width * size.height * 3 > Zel::kMaxPixelElements) {
        Debug::Trace("Nestova::ImageFileReader %s is no picture of a size that can be read", path.c_str());
        return nullptr;
    }
    const Media* media = LoadedMedia();
    return media ? media->decodePicture(path.c_str(), bytes.data(), bytes.size()) : nullptr;
}

class ImageFileReader : public Zel::Processor {
public:
    ImageFileReader() {
        Name() = "ImageFileReader";
        Create(0, 1, true);
    }
    Zel::Processor* New() override { return new ImageFileReader; }

    bool WriteSelf(StorageLibrary::ArchiveWriter& doc) override {
        doc.Write("ImageFileCount", static_cast<int>(m_Files.size()));
        for (size_t i = 0; i < m_Files.size(); ++i) doc.Write(FileKey(i).c_str(), m_Files[i]);
        return Zel::Processor::WriteSelf(doc);
    }

    bool ReadSelf(StorageLibrary::ArchiveReader& doc) override {
        int count = 0;
        doc.Read("ImageFileCount", count);
        // No more names than the section holds values.
        const XmlLibrary::Element* here = doc.GetCurrentElement();
        const auto* children = here ? here->GetChilds() : nullptr;
        const size_t present = children ? children->size() : 0;
        const size_t wanted = count < 0 ? 0 : static_cast<size_t>(count);
        m_Files.clear();
        for (size_t i = 0; i < wanted && i < present; ++i) {
            std::string path;
            doc.Read(FileKey(i).c_str(), path);
            if (!path.empty()) m_Files.push_back(path);
        }
        m_Next = 0;
        return Zel::Processor::ReadSelf(doc);
    }

    bool BeforeRun() override {
        // Made by name (a paste applies no settings) it has no file: running
        // would produce nothing for good with no word, so refuse and say why.
        if (m_Files.empty()) {
            Debug::Trace("Nestova::ImageFileReader: %s has no picture file to read", Name().c_str());
            return false;
        }
        m_Unreadable.assign(m_Files.size(), false);
        m_pCodecs = std::make_unique<Zel::ImageFileIo::Using>();
        return true;
    }

    bool AfterStop() override {
        m_pCodecs.reset();
        return true;
    }

    bool ProcessCode() override {
        // One image per cycle; files that cannot be read are passed over.
        for (size_t tries = 0; tries < m_Files.size(); ++tries) {
            const size_t i = m_Next++ % m_Files.size();
            Zel::Image* image = Zel::ImageFileIo::ReadImage(m_Files[i].c_str());
            if (!image && !Zel::ImageFileIo::IsReady()) image = DecodePicture(m_Files[i]);
            if (image) {
                OutputPortNumber(0)->Push(image);
                return true;
            }
            if (i < m_Unreadable.size() && !m_Unreadable[i]) {
                m_Unreadable[i] = true;
                Debug::Trace("Nestova::ImageFileReader can't read the picture file %s", m_Files[i].c_str());
            }
        }
        return true;
    }

private:
    static std::string FileKey(size_t i) { return "File_" + std::to_string(i); }

    std::vector<std::string> m_Files;
    std::vector<bool> m_Unreadable;
    size_t m_Next = 0;
    std::unique_ptr<Zel::ImageFileIo::Using> m_pCodecs;  // keeps the helper loaded while running
};

class FFMpegFileReader : public Zel::Processor {
public:
    FFMpegFileReader() {
        Name() = "FFMpegFileReader";
        Create(0, 1, true);
    }
    Zel::Processor* New() override { return new FFMpegFileReader; }

    bool WriteSelf(StorageLibrary::ArchiveWriter& doc) override {
        const bool written = Zel::Processor::WriteSelf(doc);
        doc.Write("FileName", m_strFileName);
        return written;
    }

    bool ReadSelf(StorageLibrary::ArchiveReader& doc) override {
        const bool read = Zel::Processor::ReadSelf(doc);
        doc.Read("FileName", m_strFileName);
        return read;
    }

    bool BeforeRun() override {
        CloseMovie();
        if (m_strFileName.empty()) {
            Debug::Trace("Nestova::FFMpegFileReader: %s has no movie file to read", Name().c_str());
            return false;
        }
        const Media* media = SimpleFileUtils::IsRegularFile(m_strFileName.c_str()) ? LoadedMedia() : nullptr;
        m_pMovie = media ? media->openMovie(m_strFileName.c_str()) : nullptr;
        if (!m_pMovie) {
            Debug::Trace("Nestova::FFMpegFileReader can't open the movie file %s", m_strFileName.c_str());
            return false;
        }
        m_pMedia = media;
        return true;
    }

    bool AfterStop() override {
        CloseMovie();
        return true;
    }

    bool ProcessCode() override {
        if (!m_pMovie) return true;
        if (Zel::Image* image = m_pMedia->nextFrame(m_pMovie)) OutputPortNumber(0)->Push(image);
        return true;
    }

    ~FFMpegFileReader() override { CloseMovie(); }

private:
    void CloseMovie() {
        if (m_pMovie) m_pMedia->closeMovie(m_pMovie);
        m_pMovie = nullptr;
        m_pMedia = nullptr;
    }

    std::string m_strFileName;
    const Media* m_pMedia = nullptr;
    void* m_pMovie = nullptr;  // the media module's
};

}  // namespace

ZEL_MODULE_EXPORT bool ZelLibraryStart(Zel::FactoryOfProcessor& factory) {
    factory.SetName("Nestova");
    factory.AddPrototype(new ImageFileReader);
    factory.AddPrototype(new FFMpegFileReader);
    return true;
}

// Every reader is gone by now.
ZEL_MODULE_EXPORT void ZelLibraryStop() { ForgetMedia(); }
