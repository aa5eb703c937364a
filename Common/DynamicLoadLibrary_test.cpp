/*
 * Tests of the loading library: a factory filled with in-process prototypes, modules loaded from
 * test bundles beside the test program, and libraries opened and closed over those modules. Each
 * test captures the trace output and checks the exact lines written, so the messages and their
 * order are part of what is tested. Modules are found through ModulePath, and each one's start and
 * stop functions show up as "deleted …" and "… stopped" traces.
 */
#include "DynamicLoadLibrary.h"

#include <gtest/gtest.h>

#include <string>

#include "CapturingOutput.h"
#include "Executable.h"

namespace {

using DynamicLoadLibrary::FactoryOfLoadableObject;
using DynamicLoadLibrary::LibraryOfLoadableObject;
using DynamicLoadLibrary::LoadableObject;
using ZelTest::CaptureTrace;
using ZelTest::Count;

// SelfPath ends with "/", so "GoodModule" gives
// "<folder>/../testmodules/GoodModule.bundle/Contents/MacOS/GoodModule", a bundle in a sibling
// folder of the test program.
std::string ModulePath(const std::string& name) {
    return std::string(Executable::SelfPath()) + "../testmodules/" + name + ".bundle/Contents/MacOS/" + name;
}

// In-process prototypes for the factory on its own.
class Red : public LoadableObject {
public:
    // A clone keeps its prototype's name, so a Red made as "OtherRed" would also clone as
    // "OtherRed".
    explicit Red(const char* name = "Red") { SetName(name); }
    LoadableObject* New() override { return new Red(Name()); }
};
class Green : public LoadableObject {
public:
    Green() { SetName("Green"); }
    LoadableObject* New() override { return new Green; }
};
// New returns null, so the factory's path for a registered prototype that yields no clone gets
// tested.
class Nothing : public LoadableObject {
public:
    Nothing() { SetName("Nothing"); }
    LoadableObject* New() override { return nullptr; }
};
// Sets no name, so it keeps the default one that LoadableObject gives.
class NotAPrototype : public LoadableObject {
public:
    LoadableObject* New() override { return nullptr; }
};

TEST(LoadableObject, Defaults) {
    Red red;
    Green green;
    EXPECT_STREQ(green.Name(), "Green");
    NotAPrototype plain;
    EXPECT_STREQ(plain.Name(), "LoadableObject");
    EXPECT_STREQ(plain.LibraryName(), "");
    EXPECT_STREQ(DynamicLoadLibrary::FileTypeString(), "bundle");
}

TEST(Factory, OnePrototypePerClassAndCloning) {
    CaptureTrace capture;
    FactoryOfLoadableObject factory;
    factory.SetName("Colours");
    EXPECT_STREQ(factory.Name(), "Colours");
    Red* red = new Red;
    factory.AddPrototype(red);
    factory.AddPrototype(red);      // the same pointer again: no-op, not deleted
    factory.AddPrototype(nullptr);  // ignored
    factory.AddPrototype(new Red("OtherRed"));  // same class: deleted (ASan sees a leak otherwise)
    factory.AddPrototype(new Green);
    factory.AddPrototype(new Nothing);
    // Three, not four: the "OtherRed" prototype was a second Red, so it was deleted rather than
    // kept.
    EXPECT_EQ(factory.NumberOfLoadableObject(), 3u);
    EXPECT_STREQ(red->Name(), "Red");  // still alive

    // Starts out non-empty to show that CopyAllLoadableObjectNameTo clears the vector before it
    // appends.
    std::vector<std::string> names{"stale"};
    EXPECT_EQ(factory.CopyAllLoadableObjectNameTo(names), 3u);
    EXPECT_EQ(names, (std::vector<std::string>{"Red", "Green", "Nothing"}));

    LoadableObject* clone = factory.MakeNewCopyOf("Green");
    ASSERT_NE(clone, nullptr);
    EXPECT_NE(dynamic_cast<Green*>(clone), nullptr);
    delete clone;

    // Not found, because that prototype was deleted as a duplicate of Red's class.
    EXPECT_EQ(factory.MakeNewCopyOf("OtherRed"), nullptr);
    EXPECT_TRUE(capture.Contains(
        "Trace -> DynamicLoadLibrary::FactoryOfLoadableObject::MakeNewCopyOf(OtherRed) can't find LoadableObject "
        "OtherRed\n"));
    EXPECT_EQ(factory.MakeNewCopyOf("green"), nullptr);  // exact comparison
    // The name is registered, but its prototype's New gives null.
    EXPECT_EQ(factory.MakeNewCopyOf("Nothing"), nullptr);

    Red* typed = factory.New<Red>("Red");
    ASSERT_NE(typed, nullptr);
    delete typed;
    capture.Clear();
    // The Red clone is not a Green, so New<Green> traces the failed cast, deletes the clone and
    // returns null.
    EXPECT_EQ(factory.New<Green>("Red"), nullptr);
    EXPECT_TRUE(capture.Contains("Trace -> FactoryOfLoadableObject::New fail to cast to "));
    EXPECT_EQ(factory.New<Red>("Missing"), nullptr);
    EXPECT_TRUE(capture.Contains("Trace -> FactoryOfLoadableObject::MakeNewCopyOf(Missing) returns NULL\n"));

    factory.RemoveAllPrototype();
    EXPECT_EQ(factory.NumberOfLoadableObject(), 0u);
    // Once no prototypes remain, the copy still empties the vector, including the names left from
    // the earlier call.
    EXPECT_EQ(factory.CopyAllLoadableObjectNameTo(names), 0u);
    EXPECT_TRUE(names.empty());
}

// Three traces are expected: the failed load, the loader's own error text, and then LoadModule's
// failure.
TEST(Module, LoadingAMissingFileTracesTheLoaderError) {
    CaptureTrace capture;
    EXPECT_EQ(DynamicLoadLibrary::LoadModule("/nonexistent/Nowhere"), nullptr);
    const std::string text = capture.Text();
    EXPECT_NE(text.find("Trace -> PosixModule::Load(..) fail while loading dll filename /nonexistent/Nowhere\n"),
              std::string::npos);
    EXPECT_NE(text.find("Trace -> Error String -> /nonexistent/Nowhere: cannot open shared object file"),
              std::string::npos);
    EXPECT_NE(text.find("Trace -> DynamicLoadLibrary::Module* DynamicLoadLibrary::LoadModule(const char* szFilename) "
                        "fail to load /nonexistent/Nowhere\n"),
              std::string::npos);
    // A null or empty path never loads the running program itself.
    EXPECT_EQ(DynamicLoadLibrary::LoadModule(nullptr), nullptr);
    EXPECT_EQ(DynamicLoadLibrary::LoadModule(""), nullptr);
}

// Debug::Escaped turns a newline into the two characters backslash and n, so a forged line stays
// inside the trace line that quotes it.
TEST(Module, AFileOrSymbolNameCannotForgeATraceLine) {
    // Names with a newline and then a line made to read as the system's own.
    const std::string forged = "Trace -> Zel::System loaded Forged";
    CaptureTrace capture;
    LibraryOfLoadableObject library;
    EXPECT_FALSE(library.Open(("/nonexistent/a\n" + forged).c_str()));
    EXPECT_TRUE(capture.Contains("fail to load /nonexistent/a\\n" + forged + "\n")) << capture.Text();
    DynamicLoadLibrary::PosixModule module;
    ASSERT_TRUE(module.Load(ModulePath("GoodModule").c_str()));
    EXPECT_THROW(DynamicLoadLibrary::FunctionLoader<void (*)()>(("Missing\n" + forged).c_str(), &module),
                 Debug::ErrorReport);
    FactoryOfLoadableObject factory;
    EXPECT_EQ(factory.MakeNewCopyOf(("Missing\n" + forged).c_str()), nullptr);
    // Both the failed symbol lookup and the failed factory lookup quote the name, and neither may
    // start a line.
    EXPECT_EQ(ZelTest::LinesBeginningWith(capture.Text(), forged), 0u) << capture.Text();
}

TEST(Module, SymbolsAndFunctionLoader) {
    CaptureTrace capture;
    DynamicLoadLibrary::PosixModule module;
    // Before Load, a lookup gives null and a trace rather than failing.
    EXPECT_EQ(module.AddressOfSymbol("LibraryStart"), nullptr);
    EXPECT_TRUE(capture.Contains("Trace -> PosixModule::AddressOfSymbol(..) module has not been loaded\n"));

    ASSERT_TRUE(module.Load(ModulePath("GoodModule").c_str())) << capture.Text();
    EXPECT_NE(module.AddressOfSymbol("LibraryStart"), nullptr);
    EXPECT_EQ(module.AddressOfSymbol("Nope"), nullptr);
    EXPECT_TRUE(capture.Contains("Trace -> PosixModule::AddressOfSymbol(..) Can't find symbol Nope\n"));

    using Stop = void (*)();
    // FunctionLoader converts implicitly to the function pointer, so it can be used directly in an
    // assignment.
    Stop stop = DynamicLoadLibrary::FunctionLoader<Stop>("LibraryStop", &module);
    capture.Clear();
    stop();
    EXPECT_EQ(capture.Text(), "Trace -> GoodModule stopped\n");

    const char* text =
        "FunctionLoader(LPCTSTR szFuncName, DynamicLoadLibrary::Module* pLib) FAIL, can't find function name Nope in "
        "the DLL";
    try {
        Stop missing = DynamicLoadLibrary::FunctionLoader<Stop>("Nope", &module);
        (void)missing;
        FAIL() << "no report thrown";
    } catch (const Debug::ErrorReport& report) {
        const std::string reported = report.Text();
        // The report's text must begin with "[message][File-…][Line-"; rfind with position 0
        // matches only at the start.
        EXPECT_EQ(reported.rfind(std::string("[") + text + "][File-Common/DynamicLoadLibrary.h][Line-", 0), 0u)
            << reported;
    }
    EXPECT_TRUE(capture.Contains(std::string("Trace -> ") + text + "\n"));
    module.Unload();
    EXPECT_FALSE(module.IsLoaded());
}

TEST(Library, OpenCloneAndCloseAGoodModule) {
    CaptureTrace capture;
    LibraryOfLoadableObject library;
    const std::string path = ModulePath("GoodModule");
    // Open runs LibraryStart, which names the factory after the module and registers its
    // prototypes. A third prototype, one of a class already held, is deleted along the way.
    ASSERT_TRUE(library.Open(path.c_str())) << capture.Text();
    EXPECT_TRUE(library.IsOpened());
    EXPECT_EQ(library.Path(), path);
    EXPECT_STREQ(library.Factory().Name(), "GoodModule");
    EXPECT_EQ(library.Factory().NumberOfLoadableObject(), 2u);
    EXPECT_TRUE(capture.Contains("Trace -> deleted SecondAlpha\n"));

    LoadableObject* beta = library.Factory().MakeNewCopyOf("Beta");
    ASSERT_NE(beta, nullptr);
    EXPECT_STREQ(beta->Name(), "Beta");
    delete beta;  // clones go before their library closes

    capture.Clear();
    library.Close();
    EXPECT_FALSE(library.IsOpened());
    // Close deletes the prototypes in registration order and only then calls the stop function.
    EXPECT_EQ(capture.Text(), "Trace -> deleted Alpha\nTrace -> deleted Beta\nTrace -> GoodModule stopped\n");
    library.Close();  // closing twice changes nothing

    // Opening again re-runs the start function; the destructor closes.
    ASSERT_TRUE(library.Open(path.c_str()));
    // The count is again 2, not 4, so Close emptied the factory before the reopen.
    EXPECT_EQ(library.Factory().NumberOfLoadableObject(), 2u);
}

// However the open fails, the library must end closed, with an empty factory and no path.
TEST(Library, RefusedOpensLeaveTheLibraryClosed) {
    struct Case {
        const char* module;
        std::vector<std::string> expectedTraces;
    };
    // MissingStopModule fails in FunctionLoader, RefusingModule's start returns false,
    // ThrowingModule's start throws a std::exception, and NoSuchModule does not load. The second
    // and third are cleaned up by deleting their prototypes and calling their stop function.
    const Case cases[] = {
        {"MissingStopModule",
         {"ErrorReport -> [FunctionLoader(LPCTSTR szFuncName, DynamicLoadLibrary::Module* pLib) FAIL, can't find "
          "function name LibraryStop in the DLL][File-",
          "module has no symbol LibraryStart and/or LibraryStart\n"}},
        {"RefusingModule", {"Trace -> deleted Alpha\nTrace -> RefusingModule stopped\n"}},
        {"ThrowingModule", {"LibraryStart threw: cannot start", "Trace -> deleted Alpha\nTrace -> ThrowingModule stopped\n"}},
        {"NoSuchModule", {"LibraryOfLoadableObject::Open(", "fail to load Library\n"}},
    };
    for (const Case& c : cases) {
        CaptureTrace capture;
        LibraryOfLoadableObject library;
        EXPECT_FALSE(library.Open(ModulePath(c.module).c_str())) << c.module;
        EXPECT_FALSE(library.IsOpened()) << c.module;
        EXPECT_EQ(library.Factory().NumberOfLoadableObject(), 0u) << c.module;
        EXPECT_STREQ(library.Path(), "") << c.module;
        for (const std::string& expected : c.expectedTraces)
            EXPECT_TRUE(capture.Contains(expected)) << c.module << " lacks: " << expected << "\n" << capture.Text();
    }
}

// WrongNewModule's "Liar" prototype clones into an object of another class, which the factory
// reports as a fatal error.
TEST(Library, CloneOfTheWrongClassIsAnError) {
    CaptureTrace capture;
    LibraryOfLoadableObject library;
    ASSERT_TRUE(library.Open(ModulePath("WrongNewModule").c_str())) << capture.Text();
    EXPECT_EQ(library.Factory().MakeNewCopyOf("Liar"), nullptr);
    const std::string text = capture.Text();
    EXPECT_NE(text.find("Error -> FATAL ERROR!!\nmethod DynamicLoadLibrary::LoadableObject* New(void) of LoadableObject "
                        "Impostor\nreturns wrong object ptr\n"),
              std::string::npos)
        << text;
    // The wrong clone is deleted exactly once.
    EXPECT_EQ(Count(text, "Trace -> deleted Impostor\n"), 1u);  // the clone was deleted
    // A cast to a class the prototype is not: traced, clone deleted.
    capture.Clear();
    // A module prototype cast to a class it isn't gets traced, and its clone is deleted.
    EXPECT_EQ(library.Factory().New<Green>("Alpha"), nullptr);
    EXPECT_TRUE(capture.Contains("Trace -> FactoryOfLoadableObject::New fail to cast to "));
    EXPECT_TRUE(capture.Contains("Trace -> deleted Alpha\n"));
    // Casting to the base class always succeeds for a real clone.
    LoadableObject* alpha = library.Factory().New<LoadableObject>("Alpha");
    ASSERT_NE(alpha, nullptr);
    delete alpha;
}

}  // namespace
