// The global system, processor factories and the roster of processor
// libraries.
//
// Promises:
// - A FactoryOfProcessor keeps one prototype per exact class and makes new
//   processors only as clones of them; a clone of the wrong class is refused.
// - A LibraryOfProcessor is a plug-in opened through the contract below; the
//   seed library "SeedProcessors" is built in and always index 0 of a roster.
//   An opened plug-in is never unmapped (its start function may have added
//   image kinds whose code must outlive it), but its prototypes are deleted
//   and its stop function called when it closes.
// - The roster keeps only libraries that opened, one per library name.
// - A System owns a roster and the pipelines it made. The global one is
//   made on the first MainSystem() call and destroyed once, by
//   DestroyMainSystem() or at exit, whichever comes first.
//
// Plug-in contract: a processor library exports, unmangled,
//   bool ZelLibraryStart(Zel::FactoryOfProcessor&)  names the factory and
//       adds one heap prototype per processor class; false refuses the load;
//   void ZelLibraryStop()  releases what the start function took besides the
//       prototypes (the core deletes those first).
//
// Ownership: factories own their prototypes, a roster its libraries (but the
// seed), a system its roster and pipelines. Clones belong to the caller.
//
// Threads: everything here runs on the editing thread, except that
// NewPipeline, DeletePipeline and Destroy are serialised by the system's
// mutex. Processor threads never touch prototypes.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "DynamicLoadLibrary.h"
#include "PipelineView.h"
#include "ThreadLibrary.h"
#include "Tolvek.h"

namespace StorageLibrary {
class ArchiveWriter;
class ArchiveReader;
}  // namespace StorageLibrary

namespace Zel {

class Processor;
class Pipeline;

class FactoryOfProcessor {
public:
    FactoryOfProcessor();  // named by a fresh UUID until the library names it
    ~FactoryOfProcessor();
    FactoryOfProcessor(const FactoryOfProcessor&) = delete;
    FactoryOfProcessor& operator=(const FactoryOfProcessor&) = delete;

    const char* Name() const { return m_strName.c_str(); }
    void SetName(const char* name) { m_strName = name ? name : ""; }
    unsigned NumberOfProcessor() const { return static_cast<unsigned>(m_Prototypes.size()); }

    // Takes p over. A further prototype of a registered class is deleted; the
    // registered pointer itself and null are ignored.
    void AddPrototype(Processor* p);
    // A clone of the first prototype named name, its library name set to the
    // factory's; null (with an error) when there is none or the clone is of
    // the wrong class.
    Processor* MakeNewCopyOf(const char* name);
    Processor* MakeNewCopyAtIndex(unsigned i);
    // Index of the first prototype named name, or -1.
    int IndexOfPrototype(const char* name) const;
    // The i-th prototype itself; null out of range.
    Processor* ProtoTypeVectorAtIndex(unsigned i) const;
    unsigned CopyAllProcessorNameTo(std::vector<std::string>& names) const;
    void RemoveAllPrototype();

private:
    Processor* CloneChecked(unsigned i);

    std::string m_strName;
    std::vector<Processor*> m_Prototypes;
    std::vector<std::string> m_TypeNames;  // class of each prototype, index for index
};

class LibraryOfProcessor {
public:
    using StartFunction = bool (*)(FactoryOfProcessor&);
    using StopFunction = void (*)();

    LibraryOfProcessor() { m_Visual.Setup(this); }
    virtual ~LibraryOfProcessor();
    LibraryOfProcessor(const LibraryOfProcessor&) = delete;
    LibraryOfProcessor& operator=(const LibraryOfProcessor&) = delete;

    virtual bool Open(const char* path);
    virtual void Close();

    FactoryOfProcessor& Factory() { return m_Factory; }
    // The palette's column of this library's prototypes.
    VisualRepresentationOfLibrary& VisualRepresentation() { return m_Visual; }
    const char* Name() const { return m_Factory.Name(); }
    const char* Path() const { return m_strPath.c_str(); }
    bool IsOpened() const { return m_bOpened; }

protected:
    void SetPath(const char* path) { m_strPath = path ? path : ""; }

private:
    std::unique_ptr<DynamicLoadLibrary::Module> m_pModule;
    FactoryOfProcessor m_Factory;
    VisualRepresentationOfLibrary m_Visual;
    std::string m_strPath;
    StartFunction m_pStart = nullptr;
    StopFunction m_pStop = nullptr;
    bool m_bOpened = false;
};

// The built-in library: its prototypes live as long as it does.
class LibraryOfProcessorOnStack : public LibraryOfProcessor {
public:
    static constexpr const char* kName = "SeedProcessors";
    static constexpr const char* kPath = "/memory/stack/dummy.dll";

    LibraryOfProcessorOnStack();
    bool Open(const char* path) override;
    void Close() override;
};

// Adds the built-in prototypes to factory, in palette order.
void RegisterSeedProcessors(FactoryOfProcessor& factory);

class RosterOfLibraryOfProcessor {
public:
    RosterOfLibraryOfProcessor();
    ~RosterOfLibraryOfProcessor();
    RosterOfLibraryOfProcessor(const RosterOfLibraryOfProcessor&) = delete;
    RosterOfLibraryOfProcessor& operator=(const RosterOfLibraryOfProcessor&) = delete;

    int Size() const { return static_cast<int>(m_Libraries.size()); }
    LibraryOfProcessor* Library(int i);  // null with a trace out of range
    LibraryOfProcessor* Library(const char* name);
    std::string LibraryName(int i) const;

    bool OpenLibrary(const char* path);
    // Tries dir + every entry name (dir ends with a separator); the count opened.
    int ScanDirectoryAndLoad(const char* dir);
    void RemoveAll();  // every library but the seed
    bool IsModified() const { return m_bModified; }

    bool WriteSelf(StorageLibrary::ArchiveWriter& doc);
    bool ReadSelf(StorageLibrary::ArchiveReader& doc);

private:
    bool m_bModified = false;
    LibraryOfProcessorOnStack m_SeedLibrary;
    std::vector<LibraryOfProcessor*> m_Libraries;
};

class System {
public:
    System();
    virtual ~System();
    System(const System&) = delete;
    System& operator=(const System&) = delete;

    // Null once the system is destroyed.
    RosterOfLibraryOfProcessor* LibraryRoster() { return m_pRoster.get(); }
    Pipeline* NewPipeline();
    bool DeletePipeline(Pipeline* pipeline);
    // Once only: deletes the pipelines and the roster. The global system also
    // ends the remote-call clients and empties the global image and metadata
    // factories.
    void Destroy();
    bool IsDestroyed() const { return m_bDestroyed; }

    bool WriteLibraryConfigFile(const char* path);
    bool ReadLibraryConfigFile(const char* path);

    std::string& ApplicationName() { return m_strApplicationName; }

private:
    friend System* MainSystem();
    struct GlobalTag {};
    explicit System(GlobalTag);

    std::unique_ptr<RosterOfLibraryOfProcessor> m_pRoster;
    Tolvek::ArrayOfObject<Pipeline> m_Pipelines{true};
    ThreadLibrary::Mutex m_Mutex;
    bool m_bDestroyed = false;
    std::string m_strApplicationName;
    bool m_bGlobal = false;
};

// The global system, made on first use.
System* MainSystem();
// Destroys the global system (the editor calls it before it exits).
void DestroyMainSystem();

}  // namespace Zel
