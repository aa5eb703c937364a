/*
 * Saves and loads images as XML archives tagged with their type name, and manages a dynamically
 * loaded codec helper for other picture formats. Writing stores the type name first, so reading
 * can ask the image factory for the right kind and then let that image parse its own section.
 * Using objects count the helper's users under one mutex, which guards the count, the loading and
 * the unloading. A second process-wide lock serialises every call into the helper and every change
 * to its function pointers. Using takes the count lock first and the call lock second, and no code
 * path takes them the other way round.
 */
#include "ImageFileIo.h"

#include <mutex>

#include "Debug.h"
#include "DynamicLoadLibrary.h"
#include "Executable.h"
#include "Image.h"
#include "StorageLibrary.h"
#include "ThreadLibrary.h"

namespace Zel {

// ---------------------------------------------------------------- image files

bool WriteZelImageToFile(const char* path, Image* image) {
    StorageLibrary::ArchiveWriter ar;
    // Open is tried only when path and image are both non-null, so a null argument is reported as
    // a failure to open and the disk is never touched.
    if (!path || !image || !ar.Open(path, "ZelImageFile")) {
        Debug::Trace("bool Zel::WriteZelImageToFile(...) fail to open file %s", Debug::Escaped(path).c_str());
        return false;
    }
    ar.Write("TypeIdName", image->TypeName());
    image->WriteSelf(ar);
    // Close reports whether the archive reached the file. Only its result decides success, because
    // the Write calls above are not checked.
    if (!ar.Close()) {
        Debug::Trace("bool Zel::WriteZelImageToFile(...) fail to write file %s", Debug::Escaped(path).c_str());
        return false;
    }
    return true;
}

Image* ReadZelImageFromFile(const char* path) {
    // The path, and the type name the file holds, are shown escaped.
    const std::string shown = Debug::Escaped(path);
    StorageLibrary::ArchiveReader ar;
    if (!path || !ar.Open(path)) {
        Debug::Trace("Zel::Image* ReadZelImageFromFile(..) failt to open file %s", shown.c_str());
        return nullptr;
    }
    std::string typeName;
    ar.Read("TypeIdName", typeName);
    // The factory picks the kind from the name that WriteZelImageToFile stored first. A name it
    // does not know gives null.
    Image* image = GlobalFactoryOfImage().Create(typeName.c_str());
    if (!image) {
        Debug::Trace("Zel::Image* ReadZelImageFromFile(%s) fail to create Image Type %s", shown.c_str(),
                     Debug::Escaped(typeName).c_str());
        return nullptr;
    }
    bool ok = false;
    // An ErrorReport thrown while the image parses its section is printed and counted as a failed
    // read. The created image is then deleted rather than returned half-filled.
    try {
        ok = image->ReadSelf(ar);
    } catch (const Debug::ErrorReport& report) {
        report.Print();
    }
    if (!ok) {
        Debug::Trace("Zel::Image* ReadZelImageFromFile(%s) the file does not hold a %s", shown.c_str(),
                     Debug::Escaped(typeName).c_str());
        delete image;
        return nullptr;
    }
    return image;
}

// ---------------------------------------------------------------- codec helper

namespace {

constexpr const char kBuiltInHelperPath[] = "../Resources/Morvane.bundle/Contents/MacOS/Morvane";

struct HelperState {
    std::mutex usingLock;                // the count, loading and unloading
    ThreadLibrary::Mutex criticalSection;  // every call into the helper
    std::string pathToHelper;
    int usingCount = 0;
    DynamicLoadLibrary::Module* module = nullptr;
    ImageFileIo::ReadFunction readFunction = nullptr;
    ImageFileIo::WriteFunction writeFunction = nullptr;
    bool ready = false;
};

HelperState& State() {
    static HelperState state;
    return state;
}

class CriticalSection {
public:
    CriticalSection() { State().criticalSection.Lock(); }
    ~CriticalSection() { State().criticalSection.Unlock(); }
    CriticalSection(const CriticalSection&) = delete;
    CriticalSection& operator=(const CriticalSection&) = delete;
};

// An empty configured path means the built-in one, appended to the program's folder with no
// separator added between them.
std::string ResolvedHelperPath(const std::string& configured) {
    if (!configured.empty()) return configured;
    return std::string(Executable::SelfPath()) + kBuiltInHelperPath;
}

}  // namespace

ImageFileIo::Using::Using() {
    HelperState& s = State();
    std::lock_guard<std::mutex> guard(s.usingLock);
    ++s.usingCount;
    // The count is raised before this check, so every Using is matched by its destructor's
    // decrement even when loading fails. While there is no module, each new Using retries the
    // load.
    if (s.module) return;
    const std::string path = ResolvedHelperPath(s.pathToHelper);
    // Loading runs under the count lock only, so calls already running in the helper are not
    // blocked while the module is opened.
    DynamicLoadLibrary::Module* module = DynamicLoadLibrary::LoadModule(path.c_str());
    if (!module) {
        CriticalSection lock;
        s.readFunction = nullptr;
        s.writeFunction = nullptr;
        s.ready = false;
        Debug::Error("%s is needed by Zel::ImageFileIo::Init(void)\nbut can't be found in the current path %s",
                     kBuiltInHelperPath, Debug::Escaped(Executable::SelfPathWithName()).c_str());
        return;
    }
    ReadFunction read = nullptr;
    WriteFunction write = nullptr;
    // A lookup that throws leaves the later pointer null. If only the second lookup fails, the
    // first pointer is dropped below.
    try {
        read = DynamicLoadLibrary::FunctionLoader<ReadFunction>("ReadImageFromFile", module);
        write = DynamicLoadLibrary::FunctionLoader<WriteFunction>("WriteImageToFile", module);
    } catch (const Debug::ErrorReport& report) {
        report.Print();
        Debug::Error(
            "Zel::ImageFileIo::Using::Using(void) fail to find symbol\n'ReadImageFromFile' or 'WriteImageToFile' in "
            "Morvane.dll");
    }
    CriticalSection lock;
    // The module is kept even when it is not ready, so IsLoaded reports it and the last Using
    // still unloads it.
    s.module = module;
    // Half a helper is no helper: both functions or neither.
    s.ready = read && write;
    s.readFunction = s.ready ? read : nullptr;
    s.writeFunction = s.ready ? write : nullptr;
}

ImageFileIo::Using::~Using() {
    HelperState& s = State();
    std::lock_guard<std::mutex> guard(s.usingLock);
    // The positive check keeps the count from going below zero.
    if (s.usingCount > 0) --s.usingCount;
    if (s.usingCount > 0 || !s.module) return;
    CriticalSection lock;  // no call is in progress while the code goes away
    s.readFunction = nullptr;
    s.writeFunction = nullptr;
    s.ready = false;
    // The pointers and ready are cleared before Unload, so a call that gets the lock afterwards
    // finds ready false instead of code that is gone.
    s.module->Unload();
    delete s.module;
    s.module = nullptr;
}

void ImageFileIo::SetPathToHelper(const char* path) {
    HelperState& s = State();
    std::lock_guard<std::mutex> guard(s.usingLock);
    // A null path clears the override, so the next load uses the built-in path. A module that is
    // already loaded is not reloaded.
    s.pathToHelper = path ? path : "";
}

std::string ImageFileIo::PathToHelper() {
    HelperState& s = State();
    std::lock_guard<std::mutex> guard(s.usingLock);
    return ResolvedHelperPath(s.pathToHelper);
}

const char* ImageFileIo::BuiltInPath() { return kBuiltInHelperPath; }

RgbColorImage* ImageFileIo::ReadImage(const char* path) {
    CriticalSection lock;
    HelperState& s = State();
    // Readiness is checked under the same lock the destructor holds while unloading, so the
    // function pointer cannot vanish mid-call.
    if (!s.ready || !s.readFunction || !path) return nullptr;
    try {
        // Any exception that comes out of the helper becomes a null result.
        return s.readFunction(path);
    } catch (...) {
        Debug::Trace("Zel::RgbColorImage* Zel::ImageFileIo::ReadImage(%s) the helper failed",
                     Debug::Escaped(path).c_str());
        return nullptr;
    }
}

bool ImageFileIo::WriteImage(const char* path, RgbColorImage* image, int format) {
    CriticalSection lock;
    HelperState& s = State();
    if (!s.ready || !s.writeFunction || !path || !image) return false;
    // The helper must be ready even for these formats, because the check above comes first. For
    // example, format 6 with path "/tmp/frame" writes "/tmp/frame.xml" and never calls the helper.
    if (format >= kFirstZelFormat) return WriteZelImageToFile((std::string(path) + ".xml").c_str(), image);
    try {
        return s.writeFunction(path, image, format);
    } catch (...) {
        Debug::Trace("bool Zel::ImageFileIo::WriteImage(%s, .., %d) the helper failed", Debug::Escaped(path).c_str(),
                     format);
        return false;
    }
}

bool ImageFileIo::IsReady() {
    CriticalSection lock;
    return State().ready;
}

bool ImageFileIo::IsLoaded() {
    HelperState& s = State();
    // Loaded state and the user count are read under the count lock, while IsReady reads readiness
    // under the call lock.
    std::lock_guard<std::mutex> guard(s.usingLock);
    return s.module != nullptr;
}

int ImageFileIo::NumberOfUsers() {
    HelperState& s = State();
    std::lock_guard<std::mutex> guard(s.usingLock);
    return s.usingCount;
}

}  // namespace Zel
