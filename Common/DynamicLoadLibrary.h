// DynamicLoadLibrary: loading code at run time and making objects by name.
//
// Promises:
// - A Module is a loaded shared object whose exported functions are found by
//   name (dlopen with RTLD_NOW | RTLD_GLOBAL: every symbol is bound when it
//   loads and is visible to modules loaded later).
// - A FactoryOfLoadableObject keeps one prototype per exact class and clones
//   them by name; a clone of the wrong class is refused.
// - A LibraryOfLoadableObject joins the two under the contract of a module
//   that exports "LibraryStart" and "LibraryStop" (extern "C"). A start
//   function that returns false or throws is a refusal: the library is closed
//   again at once. Prototypes are deleted before the stop function runs and
//   before the code is unloaded, so no prototype outlives its code.
//
// Ownership: a factory owns its prototypes; clones belong to the caller (and
// must be gone before the library that made them closes). LoadModule hands
// the caller a module it owns. A library owns its module.
//
// Threads: modules, factories and libraries are opened, used and closed on
// one thread; nothing here locks.
#pragma once

#include <exception>
#include <string>
#include <typeinfo>
#include <vector>

#include "Debug.h"

// Marks the entry points of a loadable module; modules are built with hidden
// visibility, so these are the only names they export.
#define ZEL_MODULE_EXPORT extern "C" __attribute__((visibility("default")))

namespace DynamicLoadLibrary {

class Module {
public:
    virtual ~Module() = default;
    virtual bool Load(const char* path) = 0;
    virtual void Unload() = 0;
    virtual void* AddressOfSymbol(const char* name) = 0;
    virtual void OnAttachToProcess() {}
    virtual void OnDetachFromProcess() {}
};

class PosixModule : public Module {
public:
    PosixModule() = default;
    ~PosixModule() override;
    PosixModule(const PosixModule&) = delete;
    PosixModule& operator=(const PosixModule&) = delete;

    bool Load(const char* path) override;
    void Unload() override;
    void* AddressOfSymbol(const char* name) override;
    bool IsLoaded() const { return m_hModule != nullptr; }

private:
    void* m_hModule = nullptr;
};

// A new module that has loaded path, owned by the caller; null on failure.
Module* LoadModule(const char* path);

// The file type of loadable modules: "bundle".
const char* FileTypeString();

// "<bundle>/Contents/Resources/<name>" of the bundle whose
// "<bundle>/Contents/MacOS/<module>" holds code (any address in a module: a
// plug-in passes one of its own functions). Empty when code is in no
// loaded module.
std::string ResourceOfModule(const void* code, const char* name);

// One function resolved by name. Throws Debug::ErrorReport when the module
// has no such function.
template <typename FunctionPointer>
class FunctionLoader {
public:
    FunctionLoader(const char* name, Module* module) : m_pFunction(nullptr) {
        void* address = module && name ? module->AddressOfSymbol(name) : nullptr;
        if (!address) {
            static const char kFormat[] =
                "FunctionLoader(LPCTSTR szFuncName, DynamicLoadLibrary::Module* pLib) FAIL, can't find function name %s "
                "in the DLL";
            Debug::Trace(kFormat, Debug::Escaped(name).c_str());
            throw Debug::ErrorReport("Common/DynamicLoadLibrary.h", __LINE__, kFormat, Debug::Escaped(name).c_str());
        }
        m_pFunction = reinterpret_cast<FunctionPointer>(address);
    }
    operator FunctionPointer() const { return m_pFunction; }

private:
    FunctionPointer m_pFunction;
};

// Calls a module's start function with its factory. A start function that
// throws refuses the load: an ErrorReport is printed, anything else traced as
// "<who> threw".
template <typename StartFunctionType, typename Factory>
bool CallStartFunction(StartFunctionType start, Factory& factory, const std::string& who) {
    try {
        return start(factory);
    } catch (const Debug::ErrorReport& report) {
        report.Print();
    } catch (const std::exception& e) {
        Debug::Trace("%s threw: %s", who.c_str(), e.what());
    } catch (...) {
        Debug::Trace("%s threw", who.c_str());
    }
    return false;
}

// Calls a module's stop function; one that throws is traced with the text
// given, and nothing more.
void CallStopFunction(void (*stop)(), const std::string& throwTrace);

class LoadableObject {
public:
    LoadableObject() = default;
    virtual ~LoadableObject() = default;

    // A new default instance of the object's own class, owned by the caller.
    virtual LoadableObject* New() = 0;

    const char* Name() const { return m_name.c_str(); }
    void SetName(const char* name) { m_name = name ? name : ""; }
    const char* LibraryName() const { return m_libraryName.c_str(); }
    void SetLibraryName(const char* name) { m_libraryName = name ? name : ""; }

private:
    std::string m_name = "LoadableObject";
    std::string m_libraryName;
};

class FactoryOfLoadableObject {
public:
    FactoryOfLoadableObject() = default;
    ~FactoryOfLoadableObject();
    FactoryOfLoadableObject(const FactoryOfLoadableObject&) = delete;
    FactoryOfLoadableObject& operator=(const FactoryOfLoadableObject&) = delete;

    void SetName(const char* name) { m_name = name ? name : ""; }
    const char* Name() const { return m_name.c_str(); }
    unsigned NumberOfLoadableObject() const { return static_cast<unsigned>(m_prototypes.size()); }

    // Takes ownership of p. A prototype of a class already registered is
    // deleted; the pointer already registered and null are ignored.
    void AddPrototype(LoadableObject* p);
    // A clone of the first prototype named name, owned by the caller; null
    // when there is none or the clone is of the wrong class.
    LoadableObject* MakeNewCopyOf(const char* name);
    template <typename T>
    T* New(const char* name);
    // Clears names and appends every prototype's name in registration order.
    unsigned CopyAllLoadableObjectNameTo(std::vector<std::string>& names) const;
    void RemoveAllPrototype();

private:
    std::string m_name;
    std::vector<LoadableObject*> m_prototypes;
    std::vector<std::string> m_typeNames;
};

template <typename T>
T* FactoryOfLoadableObject::New(const char* name) {
    LoadableObject* clone = MakeNewCopyOf(name);
    if (!clone) {
        Debug::Trace("FactoryOfLoadableObject::MakeNewCopyOf(%s) returns NULL", Debug::Escaped(name).c_str());
        return nullptr;
    }
    T* object = dynamic_cast<T*>(clone);
    if (!object) {
        Debug::Trace("FactoryOfLoadableObject::New fail to cast to %s", typeid(T).name());
        delete clone;
    }
    return object;
}

class LibraryOfLoadableObject {
public:
    LibraryOfLoadableObject() = default;
    virtual ~LibraryOfLoadableObject();
    LibraryOfLoadableObject(const LibraryOfLoadableObject&) = delete;
    LibraryOfLoadableObject& operator=(const LibraryOfLoadableObject&) = delete;

    virtual bool Open(const char* path);
    virtual void Close();

    bool IsOpened() const { return m_bOpened; }
    const char* Path() const { return m_path.c_str(); }
    FactoryOfLoadableObject& Factory() { return m_factory; }

    using StartFunction = bool (*)(FactoryOfLoadableObject&);
    using StopFunction = void (*)();

private:
    Module* m_pModule = nullptr;
    FactoryOfLoadableObject m_factory;
    std::string m_path;
    StartFunction m_pStart = nullptr;
    StopFunction m_pStop = nullptr;
    bool m_bOpened = false;
};

}  // namespace DynamicLoadLibrary
