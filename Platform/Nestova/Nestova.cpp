// Nestova: the file-reader library. "ImageFileReader" produces its listed
// picture files one after another, round and round, one RGB image per cycle,
// read through the core's codec helper (OpenCV's codecs when the helper is
// missing); "FFMpegFileReader" produces a movie's frames and starts over at
// its end. A reader with no file, a picture reader none of whose files can
// be a picture when it starts, or a movie reader whose movie cannot be
// opened refuses to run (BeforeRun false, traced with its name), so its
// pipeline does not start.
//
// The picture reader's BeforeRun, on the caller's thread (the editor's),
// decodes nothing: it looks at each file's kind and the start of its
// header (at most 1 MiB of it) until one may be a picture. Decoding is the
// reader thread's. A picture file that cannot be read is said once a run,
// with why, and passed over: it is looked at again about once a second
// (without opening it) and read again only when it has changed, so a file
// that appears or is mended later is picked up. A picture that read is not
// decoded again while its file stays as it was (device, inode, size,
// modification and change time): each cycle produces a copy of the image
// held for it. Held images take at most 256 MiB a reader, or one image of
// any size while it is the only one held; a file whose image does not fit
// is decoded at each turn.
//
// Both readers have one output port and save exactly the values of the
// core's reader templates. File names and reasons from outside go into the
// trace escaped. What needs OpenCV lives in the module NestovaMedia, loaded
// on first use (NestovaMedia.h).

#include <dlfcn.h>
#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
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
            Debug::Trace("Nestova: can't load its media module %s: %s", Debug::Escaped(path).c_str(),
                         Debug::Escaped(why ? why : "").c_str());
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

// What the first bytes of a file (all of it unless more) tell, judged as the
// codec helper judges: a picture of a known format whose size an image may
// hold, or no picture (with why), or, when more, not known yet.
Morvane::HeaderLook LookAtStart(const std::vector<unsigned char>& bytes, bool more, std::string& why) {
    Morvane::PictureSize size;
    const Morvane::HeaderLook look = Morvane::LookAtPictureHeader(bytes.data(), bytes.size(), more, size);
    if (look == Morvane::HeaderLook::kNoPicture) {
        why = "not a picture of a known format";
    } else if (look == Morvane::HeaderLook::kPicture &&
               (size.width == 0 || size.height == 0 || size.width > Zel::kMaxPixelElements ||
                size.height > Zel::kMaxPixelElements || size.width * size.height * 3 > Zel::kMaxPixelElements)) {
        why = "no picture of a size that can be read";
        return Morvane::HeaderLook::kNoPicture;
    }
    return look;
}

// Why the regular file at path cannot be a picture, from the start of it
// alone: 64 KiB, then 1 MiB for a header that goes on (a JPEG's frame after
// large segments, a TIFF's directory after its pixels). Empty when it may be
// one, also when its header goes on past that: decoding will tell.
std::string WhyNoPicture(const std::string& path) {
    std::string why;
    for (const std::size_t look : {std::size_t(64) << 10, std::size_t(1) << 20}) {
        std::vector<unsigned char> bytes;
        std::uint64_t fileSize = 0;
        if (!SimpleFileUtils::ReadStartOfRegularFile(path.c_str(), look, bytes, &why, &fileSize)) return why;
        if (LookAtStart(bytes, bytes.size() < fileSize, why) != Morvane::HeaderLook::kNeedsMore) return why;
    }
    return "";
}

// A picture file decoded by OpenCV when the codec helper is missing, with
// the helper's care: only a regular file is read (a named pipe would block),
// and a header claiming more pixels than an image may hold is refused before
// anything is decoded. A new RGB image, or null with the reason in why.
Zel::Image* DecodePicture(const std::string& path, std::string& why) {
    std::vector<unsigned char> bytes;
    if (!SimpleFileUtils::ReadRegularFile(path.c_str(), std::size_t(1) << 30, bytes, &why)) return nullptr;
    if (LookAtStart(bytes, false, why) != Morvane::HeaderLook::kPicture) return nullptr;
    const Media* media = LoadedMedia();
    Zel::Image* image = media ? media->decodePicture(path.c_str(), bytes.data(), bytes.size()) : nullptr;
    if (!image) why = "OpenCV cannot decode it";
    return image;
}

// A new image of a picture file, or null; why is left empty when the codec
// helper refused the file (it says why itself).
Zel::Image* ReadPicture(const std::string& path, std::string& why) {
    Zel::Image* image = Zel::ImageFileIo::ReadImage(path.c_str());
    if (!image && !Zel::ImageFileIo::IsReady()) image = DecodePicture(path, why);
    return image;
}

// What stat says of a file: enough to tell that it changed since it was
// last read. Taken without opening it, so a named pipe cannot block and a
// device is never read.
struct FileStamp {
    using Clock = std::chrono::steady_clock;

    int error = 0;  // errno of stat; 0 when it answered
    bool regular = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    timespec changed{};       // also moves on a change of mode or owner
    timespec taken{};         // the wall clock just before stat; not compared
    Clock::time_point before;  // the steady clock just before stat; not compared
    Clock::time_point after;   // and just after; not compared

    static FileStamp Of(const std::string& path) {
        FileStamp stamp;
        stamp.before = Clock::now();
        clock_gettime(CLOCK_REALTIME, &stamp.taken);
        struct stat st;
        const int answered = stat(path.c_str(), &st);
        const int error = errno;
        stamp.after = Clock::now();
        if (answered != 0) {
            stamp.error = error;
            return stamp;
        }
        stamp.regular = S_ISREG(st.st_mode);
        stamp.device = st.st_dev;
        stamp.inode = st.st_ino;
        stamp.size = st.st_size;
        stamp.modified = st.st_mtim;
        stamp.changed = st.st_ctim;
        return stamp;
    }
    bool operator==(const FileStamp& o) const {
        return error == o.error && regular == o.regular && device == o.device && inode == o.inode &&
               size == o.size && modified.tv_sec == o.modified.tv_sec && modified.tv_nsec == o.modified.tv_nsec &&
               changed.tv_sec == o.changed.tv_sec && changed.tv_nsec == o.changed.tv_nsec;
    }
    // Why no reader could read such a file; empty when one may try.
    std::string WhyNot() const {
        if (error) return std::string("cannot open: ") + strerror(error);
        return regular ? "" : "not a regular file";
    }
    // The file system's time step: a clock tick, or up to 2 s where times
    // are whole seconds. Two changes within one step may leave one stamp.
    std::chrono::nanoseconds Step() const {
        return changed.tv_nsec == 0 ? std::chrono::nanoseconds(2000000000LL) : std::chrono::nanoseconds(100000000LL);
    }
    // Whether any later change of the file would show in its stamp: by the
    // wall clock, its change time lies a step back. The clock that stamps
    // the file may be another machine's (a file server's), ahead of ours.
    bool Settled() const {
        auto ns = [](const timespec& t) { return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec; };
        return ns(changed) + Step().count() <= ns(taken);
    }
};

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
        Forget();
        // Made by name (a paste applies no settings) it has no file: running
        // would produce nothing for good with no word, so refuse and say why.
        if (m_Files.empty()) {
            Debug::Trace("Nestova::ImageFileReader: %s has no picture file to read", Name().c_str());
            return false;
        }
        m_States.resize(m_Files.size());
        m_QuietUntil = Clock::time_point();
        m_pCodecs = std::make_unique<Zel::ImageFileIo::Using>();
        // Nor with files none of which can be a picture. Only a look: this
        // is the caller's thread, and a decode may take seconds.
        for (m_Next = 0; m_Next < m_Files.size(); ++m_Next) {
            const FileStamp stamp = FileStamp::Of(m_Files[m_Next]);
            std::string why = stamp.WhyNot();
            if (why.empty()) why = WhyNoPicture(m_Files[m_Next]);
            if (why.empty()) return true;
            Fail(m_Next, stamp, why);
        }
        Debug::Trace("Nestova::ImageFileReader: %s can read none of its picture files", Name().c_str());
        m_pCodecs.reset();
        return false;
    }

    bool AfterStop() override {
        Forget();
        m_pCodecs.reset();
        return true;
    }

    bool ProcessCode() override {
        if (m_States.size() != m_Files.size()) {
            Forget();
            m_States.resize(m_Files.size());
        }
        // Every file failed and none is due to be looked at again.
        const Clock::time_point now = Clock::now();
        if (now < m_QuietUntil) return true;
        // One image per cycle; files that cannot be read are passed over.
        Clock::time_point due = Clock::time_point::max();
        for (size_t tries = 0; tries < m_Files.size() && !RequestStop(); ++tries) {
            const size_t i = m_Next++ % m_Files.size();
            if (Zel::Image* image = TryFile(i, now)) {
                OutputPortNumber(0)->Push(image);
                return true;
            }
            due = std::min(due, m_States[i].nextLook);
        }
        m_QuietUntil = due;
        return true;
    }

private:
    using Clock = std::chrono::steady_clock;
    // How long a file that could not be read is left alone.
    static constexpr std::chrono::seconds kLookAgain{1};
    // What the images held for unchanged files may take together.
    static constexpr std::uint64_t kHeldBytes = std::uint64_t(256) << 20;

    struct FileState {
        bool failed = false;                // its last read gave no image
        bool said = false;                  // the trace has named it this run
        FileStamp stamp;                    // the file as it was when last read or looked at
        FileStamp::Clock::time_point seen;  // when a look first found that stamp
        Clock::time_point nextLook;         // while failed: not looked at before
        std::unique_ptr<Zel::Image> held;   // what its last read gave, while it fits
        std::uint64_t heldBytes = 0;
    };

    static std::string FileKey(size_t i) { return "File_" + std::to_string(i); }

    // A new image of file i, or null. A file that failed is looked at again
    // only when due at now, and read again only when it has changed since;
    // one whose image is held gives a copy while it stays as it was. A
    // stamp that cannot vouch for the file (see Vouches) has it read again.
    Zel::Image* TryFile(size_t i, Clock::time_point now) {
        FileState& state = m_States[i];
        const std::string& path = m_Files[i];
        if (state.failed && now < state.nextLook) return nullptr;
        const FileStamp stamp = FileStamp::Of(path);
        const bool unchanged = stamp == state.stamp && Vouches(state, stamp);
        if (state.failed && unchanged) {
            state.nextLook = Clock::now() + kLookAgain;
            return nullptr;
        }
        if (state.held && unchanged) return state.held->Clone();
        Release(state);
        std::string why = stamp.WhyNot();
        if (why.empty()) {
            if (Zel::Image* image = ReadPicture(path, why)) {
                state.failed = false;
                Record(state, stamp);
                return Hold(state, image, Vouches(state, stamp));
            }
        }
        Fail(i, stamp, why);
        return nullptr;
    }

    // Keeps the stamp a look found, and when a look first found it.
    static void Record(FileState& state, const FileStamp& stamp) {
        if (!(stamp == state.stamp) || state.seen == FileStamp::Clock::time_point()) state.seen = stamp.after;
        state.stamp = stamp;
    }

    // Whether the state's stamp, found again by the look now, vouches for
    // what is read after it: a later change could not leave it as it is.
    // So it is when the wall clock says the change lies a step back, or
    // when the stamp stood unchanged for a step by our own steady clock: a
    // change after this look is then a step later than the one it shows,
    // whatever clock stamped the file.
    static bool Vouches(const FileState& state, const FileStamp& now) {
        return state.stamp.Settled() ||
               (state.seen != FileStamp::Clock::time_point() && now.before - state.seen >= state.stamp.Step());
    }

    // File i gave no image: said once a run, passed over for a while.
    void Fail(size_t i, const FileStamp& stamp, const std::string& why) {
        FileState& state = m_States[i];
        state.failed = true;
        Record(state, stamp);
        state.nextLook = Clock::now() + kLookAgain;
        if (!state.said) {
            state.said = true;
            Debug::Trace("Nestova::ImageFileReader can't read the picture file %s%s%s",
                         Debug::Escaped(m_Files[i]).c_str(), why.empty() ? "" : ": ", Debug::Escaped(why).c_str());
        }
    }

    // What to produce of a new image: a copy, when the image is kept for
    // the file's next turns; the image itself when it does not fit, or when
    // its stamp cannot vouch for it anyway.
    Zel::Image* Hold(FileState& state, Zel::Image* image, bool vouched) {
        const std::uint64_t bytes = image->PixelContainer().RawSize();
        if (!vouched || (m_HeldBytes > 0 && m_HeldBytes + bytes > kHeldBytes)) return image;
        Zel::Image* copy = image->Clone();
        if (!copy) return image;
        state.held.reset(image);
        state.heldBytes = bytes;
        m_HeldBytes += bytes;
        return copy;
    }

    void Release(FileState& state) {
        m_HeldBytes -= state.heldBytes;
        state.heldBytes = 0;
        state.held.reset();
    }

    // Between runs nothing is held.
    void Forget() {
        m_States.clear();
        m_HeldBytes = 0;
    }

    std::vector<std::string> m_Files;
    std::vector<FileState> m_States;  // one for each file, from BeforeRun on
    size_t m_Next = 0;
    Clock::time_point m_QuietUntil;
    std::uint64_t m_HeldBytes = 0;                       // of every state's held image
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
            Debug::Trace("Nestova::FFMpegFileReader can't open the movie file %s",
                         Debug::Escaped(m_strFileName).c_str());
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
