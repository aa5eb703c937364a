/*
 * Keeps processor prototypes in factories, fills them from plug-in libraries listed in a roster,
 * and lets a System own the pipelines it makes. A path reaches LibraryOfProcessor::Open through
 * the roster; Open loads the module, keeps it mapped, finds its start and stop functions and calls
 * the start function with the library's own factory. The start function names that factory, and
 * the roster uses that name to refuse a second library of the same name. New processors are only
 * clones made by CloneChecked, which checks the clone's dynamic class against the one recorded
 * with its prototype. Closing deletes the prototypes before the stop function runs, and
 * System::Destroy frees the pipelines before it drops the roster.
 */
#include "System.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstring>
#include <exception>
#include <typeinfo>

#include "BuiltinProcessors.h"
#include "BuiltinProducers.h"
#include "Debug.h"
#include "Image.h"
#include "MetaData.h"
#include "OsAPI.h"
#include "Pipeline.h"
#include "Processor.h"
#include "RpcLibrary.h"
#include "SimpleFileUtils.h"
#include "StorageLibrary.h"

namespace Zel {

// ---------------------------------------------------------------- FactoryOfProcessor

FactoryOfProcessor::FactoryOfProcessor() {
    // The factory takes a fresh UUID as its name, kept until a library's start function calls
    // SetName.
    OsAPI::Uuid uuid;
    uuid.Generate();
    m_strName = uuid.Text();
}

FactoryOfProcessor::~FactoryOfProcessor() { RemoveAllPrototype(); }

// The pointer already registered is ignored, not deleted, since the factory still owns it; another
// object of a registered dynamic class is deleted at once, so the caller must not use p after the
// call.
void FactoryOfProcessor::AddPrototype(Processor* p) {
    if (!p) return;
    for (Processor* each : m_Prototypes)
        if (each == p) return;
    const std::string typeName = typeid(*p).name();
    for (const std::string& each : m_TypeNames) {
        if (each == typeName) {
            delete p;
            return;
        }
    }
    m_Prototypes.push_back(p);
    m_TypeNames.push_back(typeName);
}

// A linear scan that returns the first match; a null name is searched for as the empty string.
int FactoryOfProcessor::IndexOfPrototype(const char* name) const {
    const std::string wanted = name ? name : "";
    for (size_t i = 0; i < m_Prototypes.size(); ++i)
        if (m_Prototypes[i]->Name() == wanted) return static_cast<int>(i);
    return -1;
}

// A clone is given back only if New() returned without throwing, returned non-null and made an
// object of the prototype's exact class; a prototype of class A whose New() returns a B gets the B
// deleted and null.
Processor* FactoryOfProcessor::CloneChecked(unsigned i) {
    Processor* clone = nullptr;
    try {
        clone = m_Prototypes[i]->New();
    } catch (const Debug::ErrorReport& report) {
        report.Print();
        return nullptr;
    } catch (...) {
        // A plug-in's New() must not take the editor down.
        Debug::Trace("Zel::FactoryOfProcessor New() of Processor %s threw", m_Prototypes[i]->Name().c_str());
        return nullptr;
    }
    if (!clone) return nullptr;
    if (m_TypeNames[i] != typeid(*clone).name()) {
        Debug::Error("FATAL ERROR!!\nmethod Zel::Processor* New(void) of Processor %s\nreturns wrong object ptr",
                     clone->Name().c_str());
        delete clone;
        return nullptr;
    }
    // The clone carries the factory's name as its library name.
    clone->LibraryName() = m_strName;
    return clone;
}

Processor* FactoryOfProcessor::MakeNewCopyOf(const char* name) {
    const int i = IndexOfPrototype(name);
    if (i < 0) {
        // The name may come from a pipeline file or a pasted description.
        const std::string shown = Debug::Escaped(name);
        Debug::Error("Zel::FactoryOfProcessor::MakeNewCopyOf(%s) can't find processor %s", shown.c_str(),
                     shown.c_str());
        return nullptr;
    }
    return CloneChecked(static_cast<unsigned>(i));
}

Processor* FactoryOfProcessor::MakeNewCopyAtIndex(unsigned i) {
    // With 18 prototypes, any index from 18 up is refused with an error.
    if (i >= m_Prototypes.size()) {
        Debug::Error("Zel::FactoryOfProcessor::MakeNewCopyAtIndex(%d) idx -> %d is out of range", static_cast<int>(i),
                     static_cast<int>(i));
        return nullptr;
    }
    return CloneChecked(i);
}

Processor* FactoryOfProcessor::ProtoTypeVectorAtIndex(unsigned i) const {
    return i < m_Prototypes.size() ? m_Prototypes[i] : nullptr;
}

unsigned FactoryOfProcessor::CopyAllProcessorNameTo(std::vector<std::string>& names) const {
    // The list is cleared first, so it holds exactly the prototype names in index order, and the
    // count returned equals its size.
    names.clear();
    for (const Processor* each : m_Prototypes) names.push_back(each->Name());
    return static_cast<unsigned>(names.size());
}

void FactoryOfProcessor::RemoveAllPrototype() {
    // The vector is swapped out before any delete, so while destructors run the factory already
    // holds no prototypes and no class names.
    std::vector<Processor*> prototypes;
    prototypes.swap(m_Prototypes);
    m_TypeNames.clear();
    for (Processor* each : prototypes) delete each;
}

// ---------------------------------------------------------------- LibraryOfProcessor

namespace {

// Keeps an opened library mapped for the life of the process: its start
// function may have put objects of its own classes into global factories.
void PinLoadedLibrary(const char* path) {
    // RTLD_NOLOAD only returns a handle for a library already loaded, RTLD_NODELETE keeps it
    // mapped after its last close, and dlclose drops only the reference this call took.
    void* handle = dlopen(path, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
    if (handle) dlclose(handle);
}

}  // namespace

LibraryOfProcessor::~LibraryOfProcessor() { LibraryOfProcessor::Close(); }

bool LibraryOfProcessor::Open(const char* path) {
    // A library already open is closed first, so a second Open replaces it.
    Close();
    // A folder's name may hold anything, a line end included.
    const std::string escaped = Debug::Escaped(path);
    const char* shown = escaped.c_str();
    m_pModule.reset(DynamicLoadLibrary::LoadModule(path));
    if (!m_pModule) {
        Debug::Trace("Zel::LibraryOfProcessor::Open(%s) fail to load Library", shown);
        return false;
    }
    // Pinned at once, before any of its code runs.
    PinLoadedLibrary(path);
    try {
        m_pStart = DynamicLoadLibrary::FunctionLoader<StartFunction>("ZelLibraryStart", m_pModule.get());
        m_pStop = DynamicLoadLibrary::FunctionLoader<StopFunction>("ZelLibraryStop", m_pModule.get());
    } catch (const Debug::ErrorReport& report) {
        report.Print();
        Debug::Trace("Zel::LibraryOfProcessor::Open(%s) module has not symbol ZelLibraryStart and/or ZelLibraryStop",
                     shown);
        // Both pointers are nulled before Close, so a module lacking one of its symbols never gets
        // its stop function called.
        m_pStart = nullptr;
        m_pStop = nullptr;
        Close();
        return false;
    }
    m_bOpened = DynamicLoadLibrary::CallStartFunction(
        m_pStart, m_Factory, std::string("Zel::LibraryOfProcessor::Open(") + shown + ") ZelLibraryStart");
    // When the start function refuses, Close deletes any prototypes it already added and calls the
    // stop function.
    if (!m_bOpened) {
        Close();
        return false;
    }
    // The path is kept only on success, and it is what the roster writes out.
    m_strPath = path;
    return true;
}

void LibraryOfProcessor::Close() {
    // Nothing happens when no module is loaded, so a second Close or a failed Open costs nothing.
    if (!m_pModule) return;
    // Prototypes go first, then the stop function, then the module, the order the plug-in contract
    // requires.
    m_Factory.RemoveAllPrototype();
    if (m_pStop)
        DynamicLoadLibrary::CallStopFunction(
            m_pStop, "Zel::LibraryOfProcessor::Close() ZelLibraryStop of " + Debug::Escaped(m_strPath) + " threw");
    m_pModule.reset();  // unloads; the code itself stays mapped
    m_pStart = nullptr;
    m_pStop = nullptr;
    m_bOpened = false;
}

// ---------------------------------------------------------------- LibraryOfProcessorOnStack

LibraryOfProcessorOnStack::LibraryOfProcessorOnStack() {
    // The seed factory is named and filled here, and Open and Close do nothing, so its prototypes
    // last until the library itself is destroyed.
    Factory().SetName(kName);
    RegisterSeedProcessors(Factory());
    SetPath(kPath);
}

bool LibraryOfProcessorOnStack::Open(const char*) { return true; }

void LibraryOfProcessorOnStack::Close() {}

// ---------------------------------------------------------------- RosterOfLibraryOfProcessor

RosterOfLibraryOfProcessor::RosterOfLibraryOfProcessor() { m_Libraries.push_back(&m_SeedLibrary); }

RosterOfLibraryOfProcessor::~RosterOfLibraryOfProcessor() { RemoveAll(); }

LibraryOfProcessor* RosterOfLibraryOfProcessor::Library(int i) {
    // Index 0 is always the seed library.
    if (i < 0 || i >= Size()) {
        Debug::Trace("Zel::RosterOfProcessor::Library(iIdx) iIdx is out of range");
        return nullptr;
    }
    return m_Libraries[static_cast<size_t>(i)];
}

LibraryOfProcessor* RosterOfLibraryOfProcessor::Library(const char* name) {
    // Matched by factory name, which a plug-in sets in its start function; null is looked up as
    // empty.
    const std::string wanted = name ? name : "";
    for (LibraryOfProcessor* each : m_Libraries)
        if (wanted == each->Name()) return each;
    return nullptr;
}

std::string RosterOfLibraryOfProcessor::LibraryName(int i) const {
    if (i < 0 || i >= Size()) return std::string();
    return m_Libraries[static_cast<size_t>(i)]->Name();
}

bool RosterOfLibraryOfProcessor::OpenLibrary(const char* path) {
    const char* given = path ? path : "";
    // The seed's path is accepted without loading anything, so reading back a roster whose Path0
    // is the seed does not try to open it as a file.
    if (strcmp(given, LibraryOfProcessorOnStack::kPath) == 0) return true;
    const std::string escaped = Debug::Escaped(given);
    const char* shown = escaped.c_str();
    // dlopen searches the system folders for a bare or relative name.
    if (given[0] != '/') {
        Debug::Trace("Zel::RosterOfProcessor::OpenLibrary(%s) fail, the path is not absolute", shown);
        return false;
    }
    // On any failure below, the unique_ptr deletes the library, and its destructor closes it.
    std::unique_ptr<LibraryOfProcessor> library(new LibraryOfProcessor);
    if (!library->Open(path)) {
        Debug::Trace("Zel::RosterOfProcessor::OpenLibrary(%s) fail", shown);
        return false;
    }
    // The name is only known after the start function ran, so a duplicate is found only once the
    // module is open.
    if (Library(library->Name())) {
        Debug::Trace("bool RosterOfLibraryOfProcessor::OpenLibrary(..) Name %s already been loaded", library->Name());
        return false;  // the unique_ptr closes it
    }
    m_Libraries.push_back(library.release());
    m_bModified = true;
    return true;
}

int RosterOfLibraryOfProcessor::ScanDirectoryAndLoad(const char* dir) {
    SimpleFileUtils::Directory folder;
    // dir is joined to each entry as it stands, so it must end with a separator.
    if (!dir || !folder.Open(dir)) return 0;
    const std::string prefix = dir;
    const std::string bundle = std::string(".") + DynamicLoadLibrary::FileTypeString();
    std::vector<std::string> entries;
    std::string entry;
    // All names are read and the folder closed before any library is opened.
    while (folder.ReadEntry(entry))
        if (entry != "." && entry != "..") entries.push_back(entry);
    folder.Close();
    int opened = 0;
    for (const std::string& each : entries) {
        std::string path = prefix + each;
        // A bundle folder is opened through the executable inside it.
        if (each.size() > bundle.size() && each.compare(each.size() - bundle.size(), bundle.size(), bundle) == 0)
            path += "/Contents/MacOS/" + each.substr(0, each.size() - bundle.size());
        // Each failure is traced by OpenLibrary; only successful opens are counted.
        if (OpenLibrary(path.c_str())) ++opened;
    }
    return opened;
}

void RosterOfLibraryOfProcessor::RemoveAll() {
    // Every opened library is deleted, which closes it, and the seed is put back, so index 0 stays
    // the seed.
    std::vector<LibraryOfProcessor*> libraries;
    libraries.swap(m_Libraries);
    for (LibraryOfProcessor* each : libraries)
        if (each != &m_SeedLibrary) delete each;
    m_Libraries.push_back(&m_SeedLibrary);
}

// Writes LibraryCount and then Path0 to PathN-1 in roster order, the seed's path included at
// Path0, and marks the roster unmodified.
bool RosterOfLibraryOfProcessor::WriteSelf(StorageLibrary::ArchiveWriter& doc) {
    doc.BeginSection("RosterOfLibraryOfProcessor");
    doc.Write("LibraryCount", Size());
    doc.BeginSection("LibraryList");
    char name[32];
    for (int i = 0; i < Size(); ++i) {
        snprintf(name, sizeof name, "Path%d", i);
        doc.Write(name, m_Libraries[static_cast<size_t>(i)]->Path());
    }
    doc.EndSection();
    doc.EndSection();
    m_bModified = false;
    return true;
}

bool RosterOfLibraryOfProcessor::ReadSelf(StorageLibrary::ArchiveReader& doc) {
    // A file without the roster section reads as success with nothing to open.
    if (!doc.EnterSection("RosterOfLibraryOfProcessor")) return true;
    int count = 0;
    doc.Read("LibraryCount", count);
    if (!doc.EnterSection("LibraryList")) {
        doc.LeaveSection();
        return true;
    }
    // The count cannot ask for more entries than the list holds.
    const auto* children = doc.GetCurrentElement()->GetChilds();
    const int present = children ? static_cast<int>(children->size()) : 0;
    // A LibraryCount of 1000 over a list with 2 entries reads only Path0 and Path1.
    if (count > present) count = present;
    char name[32];
    for (int i = 0; i < count; ++i) {
        snprintf(name, sizeof name, "Path%d", i);
        std::string path;
        doc.Read(name, path);
        // Empty and relative paths are skipped with a trace; the seed's path begins with '/' and
        // reaches OpenLibrary, which accepts it.
        if (path.empty() || path[0] != '/') {
            Debug::Trace("Zel::RosterOfLibraryOfProcessor::ReadSelf(..) %s \"%s\" is not an absolute path, skipped", name,
                         Debug::Escaped(path).c_str());
            continue;
        }
        if (!OpenLibrary(path.c_str())) Debug::Error("Fail to open DLL %s", Debug::Escaped(path).c_str());
    }
    // Two leaves match the two sections entered.
    doc.LeaveSection();
    doc.LeaveSection();
    return true;
}

// ---------------------------------------------------------------- System

System::System() : m_pRoster(new RosterOfLibraryOfProcessor) { RpcLibrary::Initialize(); }

System::System(GlobalTag) : m_bGlobal(true) {
    // Made first, so they are destroyed after this system, which empties them
    // and traces on its way out.
    Debug::GetOutput();
    RpcLibrary::CollectionOfClient();
    GlobalFactoryOfImage();
    GlobalFactoryOfMetaData();
    RpcLibrary::Initialize();
    m_pRoster.reset(new RosterOfLibraryOfProcessor);
}

System::~System() { Destroy(); }

Pipeline* System::NewPipeline() {
    ThreadLibrary::Locker lock(m_Mutex);
    // After Destroy no pipeline is made, and null is returned.
    if (m_bDestroyed) return nullptr;
    Pipeline* pipeline = new Pipeline;
    pipeline->SetOwner(this);
    m_Pipelines.Put(pipeline, false);
    return pipeline;
}

bool System::DeletePipeline(Pipeline* pipeline) {
    ThreadLibrary::Locker lock(m_Mutex);
    // A pipeline this system does not hold is refused with false.
    const int index = m_Pipelines.IndexOf(pipeline);
    if (index < 0) return false;
    m_Pipelines.Free(static_cast<unsigned>(index), true);
    return true;
}

void System::Destroy() {
    ThreadLibrary::Locker lock(m_Mutex);
    // The flag makes Destroy happen once, whether called directly or from the destructor.
    if (m_bDestroyed) return;
    m_Pipelines.FreeAll();
    // The remote clients and the global factories belong to the process, not
    // to a second system.
    if (m_bGlobal) {
        RpcLibrary::Uninitialize();
        GlobalFactoryOfImage().RemoveAll();
        GlobalFactoryOfMetaData().RemoveAll();
    }
    // Dropping the roster deletes and closes every library but the seed, then the seed as a
    // member.
    m_pRoster.reset();
    m_bDestroyed = true;
    Debug::Trace("Zel::System destructed..");
}

bool System::WriteLibraryConfigFile(const char* path) {
    // After Destroy the roster is gone and nothing is written.
    if (!m_pRoster) return false;
    StorageLibrary::ArchiveWriter writer;
    if (!writer.Open(path, "ZelProcessorLibrary")) {
        Debug::Trace("bool System::WriteLibrary(%s) FAIL to open file", Debug::Escaped(path).c_str());
        return false;
    }
    const bool written = m_pRoster->WriteSelf(writer);
    // Close runs even when writing failed; the result is true only if both succeed.
    return writer.Close() && written;
}

bool System::ReadLibraryConfigFile(const char* path) {
    if (!m_pRoster) return false;
    StorageLibrary::ArchiveReader reader;
    if (!reader.Open(path)) {
        Debug::Trace("bool System::ReadLibrary(%s) FAIL to open file", Debug::Escaped(path).c_str());
        return false;
    }
    return m_pRoster->ReadSelf(reader);
}

System* MainSystem() {
    // A function-local static: built on the first call by the private GlobalTag constructor,
    // destroyed at exit, where its destructor's Destroy does nothing if DestroyMainSystem already
    // ran.
    static System global{System::GlobalTag()};
    return &global;
}

void DestroyMainSystem() { MainSystem()->Destroy(); }

// ---------------------------------------------------------------- Seed library

void RegisterSeedProcessors(FactoryOfProcessor& factory) {
    // In palette order.
    factory.AddPrototype(new CalibrateImageProducer);
    // Each class is added once; AddPrototype would delete a second object of a class already
    // added.
    factory.AddPrototype(new BaboonImageProducer);
    factory.AddPrototype(new PortraitImageProducer);
    factory.AddPrototype(new KiteImageProducer);
    factory.AddPrototype(new ClownImageProducer);
    factory.AddPrototype(new TV0TestImageProducer);
    factory.AddPrototype(new TV1TestImageProducer);
    factory.AddPrototype(new TV2TestImageProducer);
    factory.AddPrototype(new GarbageCollector);
    factory.AddPrototype(new TerminalCounter);
    factory.AddPrototype(new PassThruCounter);
    factory.AddPrototype(new TerminalDisplay);
    factory.AddPrototype(new PassThruDisplay);
    factory.AddPrototype(new ImageClassIdentifier);
    factory.AddPrototype(new ImageCopier);
    factory.AddPrototype(new Interleaver);
    factory.AddPrototype(new DeInterleaver);
    factory.AddPrototype(new FramePerSecondMeter);
}

}  // namespace Zel
