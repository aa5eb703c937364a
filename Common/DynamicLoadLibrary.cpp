/*
 * Loads shared modules with dlopen and builds a library of named, cloneable objects on top of
 * them. A PosixModule owns one handle, and LoadModule hands one out on the heap.
 * LibraryOfLoadableObject opens a module, looks up its LibraryStart and LibraryStop functions, and
 * lets LibraryStart fill its factory with prototypes. The factory gives out clones by name through
 * each prototype's New. Close works in reverse: the prototypes are deleted, then LibraryStop runs,
 * then the module is unloaded, so prototypes whose code lives in the module are gone before that
 * code is.
 */
#include "DynamicLoadLibrary.h"

#include <dlfcn.h>

#include <exception>

namespace DynamicLoadLibrary {

// Destruction unloads the module, running OnDetachFromProcess if it was loaded.
PosixModule::~PosixModule() { Unload(); }

bool PosixModule::Load(const char* path) {
    // Any earlier module is unloaded first, so a failed Load leaves this object with no module.
    Unload();
    // dlopen of a null path would hand back the running program itself.
    // Bound at once, and visible to modules loaded later.
    if (path && *path) m_hModule = dlopen(path, RTLD_NOW | RTLD_GLOBAL);
    if (!m_hModule) {
        // dlerror is asked only when dlopen was called; a null or empty path gets a fixed text.
        const char* error = path && *path ? dlerror() : "no file name given";
        // The file name, and the loader's text that holds it, may hold anything.
        Debug::Trace("PosixModule::Load(..) fail while loading dll filename %s", Debug::Escaped(path).c_str());
        Debug::Trace("Error String -> %s", Debug::Escaped(error).c_str());
        return false;
    }
    // OnAttachToProcess runs only after a successful dlopen.
    OnAttachToProcess();
    return true;
}

void PosixModule::Unload() {
    if (!m_hModule) return;
    // OnDetachFromProcess runs while the module's code is still mapped, before dlclose.
    OnDetachFromProcess();
    dlclose(m_hModule);
    m_hModule = nullptr;
}

void* PosixModule::AddressOfSymbol(const char* name) {
    if (!m_hModule) {
        Debug::Trace("PosixModule::AddressOfSymbol(..) module has not been loaded");
        return nullptr;
    }
    // A null name gives nullptr without calling dlsym, and is traced like a missing symbol.
    void* address = name ? dlsym(m_hModule, name) : nullptr;
    if (!address) Debug::Trace("PosixModule::AddressOfSymbol(..) Can't find symbol %s", Debug::Escaped(name).c_str());
    return address;
}

// The caller owns the returned module; on failure the module is deleted and nullptr comes back.
Module* LoadModule(const char* path) {
    PosixModule* module = new PosixModule;
    if (!module->Load(path)) {
        Debug::Trace("DynamicLoadLibrary::Module* DynamicLoadLibrary::LoadModule(const char* szFilename) fail to load %s",
                     Debug::Escaped(path).c_str());
        delete module;
        return nullptr;
    }
    return module;
}

const char* FileTypeString() { return "bundle"; }

// dladdr finds the file of the module holding code, and the result is "<its
// folder>/../Resources/<name>": "/a/B.bundle/Contents/MacOS/B" with "x" gives
// "/a/B.bundle/Contents/MacOS/../Resources/x". A file name with no slash uses "."; a failed dladdr
// gives "".
std::string ResourceOfModule(const void* code, const char* name) {
    Dl_info info{};
    if (!dladdr(code, &info) || !info.dli_fname) return std::string();
    const std::string module = info.dli_fname;
    const size_t slash = module.rfind('/');
    return (slash == std::string::npos ? std::string(".") : module.substr(0, slash)) + "/../Resources/" + name;
}

FactoryOfLoadableObject::~FactoryOfLoadableObject() { RemoveAllPrototype(); }

// The factory takes ownership: the same pointer twice is ignored, and a second prototype of a
// dynamic type already held is deleted, so each type has one prototype. m_typeNames runs parallel
// to m_prototypes.
void FactoryOfLoadableObject::AddPrototype(LoadableObject* p) {
    if (!p) return;
    for (LoadableObject* each : m_prototypes)
        if (each == p) return;
    const std::string typeName = typeid(*p).name();
    for (const std::string& each : m_typeNames) {
        if (each == typeName) {
            delete p;
            return;
        }
    }
    m_prototypes.push_back(p);
    m_typeNames.push_back(typeName);
}

// The first prototype whose Name matches is cloned, and a null name matches only an empty Name.
// The caller owns the clone. A New that throws, returns null, or returns another dynamic type than
// its prototype's gives nullptr, and a wrong-typed clone is deleted.
LoadableObject* FactoryOfLoadableObject::MakeNewCopyOf(const char* name) {
    const std::string wanted = name ? name : "";
    for (size_t i = 0; i < m_prototypes.size(); ++i) {
        if (wanted != m_prototypes[i]->Name()) continue;
        LoadableObject* clone = nullptr;
        try {
            clone = m_prototypes[i]->New();
        } catch (...) {
            Debug::Trace("DynamicLoadLibrary::FactoryOfLoadableObject::MakeNewCopyOf(%s) New() threw",
                         Debug::Escaped(wanted).c_str());
            return nullptr;
        }
        if (!clone) return nullptr;
        if (m_typeNames[i] == typeid(*clone).name()) return clone;
        Debug::Error(
            "FATAL ERROR!!\nmethod DynamicLoadLibrary::LoadableObject* New(void) of LoadableObject %s\nreturns wrong "
            "object ptr",
            clone->Name());
        delete clone;
        return nullptr;
    }
    const std::string shown = Debug::Escaped(wanted);
    Debug::Trace("DynamicLoadLibrary::FactoryOfLoadableObject::MakeNewCopyOf(%s) can't find LoadableObject %s",
                 shown.c_str(), shown.c_str());
    return nullptr;
}

// The vector is cleared first, so it ends up holding just the names, and their count is returned.
unsigned FactoryOfLoadableObject::CopyAllLoadableObjectNameTo(std::vector<std::string>& names) const {
    names.clear();
    for (const LoadableObject* each : m_prototypes) names.push_back(each->Name());
    return static_cast<unsigned>(names.size());
}

void FactoryOfLoadableObject::RemoveAllPrototype() {
    // Both lists are emptied before any prototype is deleted.
    std::vector<LoadableObject*> prototypes;
    prototypes.swap(m_prototypes);
    m_typeNames.clear();
    for (LoadableObject* each : prototypes) delete each;
}

LibraryOfLoadableObject::~LibraryOfLoadableObject() { Close(); }

// Any library already open is closed first. On every failure Close undoes what was done and false
// comes back; m_path is set only on success.
bool LibraryOfLoadableObject::Open(const char* path) {
    Close();
    m_pModule = LoadModule(path);
    if (!m_pModule) {
        Debug::Trace("DynamicLoadLibrary::LibraryOfLoadableObject::Open(%s) fail to load Library",
                     Debug::Escaped(path).c_str());
        return false;
    }
    // FunctionLoader reports a missing symbol by throwing Debug::ErrorReport.
    try {
        m_pStart = FunctionLoader<StartFunction>("LibraryStart", m_pModule);
        m_pStop = FunctionLoader<StopFunction>("LibraryStop", m_pModule);
    } catch (const Debug::ErrorReport& report) {
        report.Print();
        Debug::Trace(
            "DynamicLoadLibrary::LibraryOfLoadableObject::Open(%s) module has no symbol LibraryStart and/or LibraryStart",
            Debug::Escaped(path).c_str());
        Close();
        return false;
    }
    // The library counts as opened only when LibraryStart reports success.
    m_bOpened = CallStartFunction(
        m_pStart, m_factory,
        "DynamicLoadLibrary::LibraryOfLoadableObject::Open(" + Debug::Escaped(path) + ") LibraryStart");
    if (!m_bOpened) {
        Close();
        return false;
    }
    m_path = path;
    return true;
}

// An exception from LibraryStop is traced instead of passed on, so Close can still unload the
// module.
void CallStopFunction(void (*stop)(), const std::string& throwTrace) {
    try {
        stop();
    } catch (...) {
        Debug::Trace("%s", throwTrace.c_str());
    }
}

// Prototypes are deleted before LibraryStop runs and before the module is unloaded, since their
// code lives in the module.
void LibraryOfLoadableObject::Close() {
    if (!m_pModule) return;
    m_factory.RemoveAllPrototype();
    if (m_pStop) CallStopFunction(m_pStop, "DynamicLoadLibrary::LibraryOfLoadableObject::Close() LibraryStop threw");
    m_pModule->Unload();
    delete m_pModule;
    m_pModule = nullptr;
    m_pStart = nullptr;
    m_pStop = nullptr;
    m_bOpened = false;
}

}  // namespace DynamicLoadLibrary
