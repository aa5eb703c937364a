// A dialog library whose boxes answer without a window, for the in-process
// dialog client tests.
#include <string>

#include "DialogBox.h"

namespace {

// Reads "Value" and "Info", writes "Value" doubled and "Echo"; accepted.
class DoubleDialog : public DialogBox::Server {
public:
    DoubleDialog() { SetName("DoubleDialog"); }
    // Each class's New hands back a fresh object of its own class, built with the same name.
    DynamicLoadLibrary::LoadableObject* New() override { return new DoubleDialog; }
    // Reads both inputs before switching to writing; with Value 21, Info "a", title "T" and number
    // 5, it writes Value 42 and Echo "a|T|5", then returns 1.
    int Show(StorageLibrary::ConfigFile* config, const char* title, int number, DialogBox::EShowMode) override {
        config->EnterReadingMode();
        int value = config->ReadValue("Value", 0);
        std::string info = config->ReadValue("Info", std::string());
        config->EnterWritingMode();
        // A missing Value reads as 0 and is written back as 0.
        config->WriteValue("Value", value * 2);
        std::string echo = info + "|" + title + "|" + std::to_string(number);
        config->WriteValue("Echo", echo.c_str());
        config->FlushAndClose();
        return 1;
    }
};

// Returns 0 from Show without touching the configuration.
class CancelDialog : public DialogBox::Server {
public:
    CancelDialog() { SetName("CancelDialog"); }
    DynamicLoadLibrary::LoadableObject* New() override { return new CancelDialog; }
    int Show(StorageLibrary::ConfigFile*, const char*, int, DialogBox::EShowMode) override { return 0; }
};

// Returns -1 from Show without touching the configuration.
class BrokenDialog : public DialogBox::Server {
public:
    BrokenDialog() { SetName("BrokenDialog"); }
    DynamicLoadLibrary::LoadableObject* New() override { return new BrokenDialog; }
    int Show(StorageLibrary::ConfigFile*, const char*, int, DialogBox::EShowMode) override { return -1; }
};

// A loadable object that is not a dialog box.
class PlainObject : public DynamicLoadLibrary::LoadableObject {
public:
    // It is registered next to the dialogs, so a lookup by name can find an object that is no
    // DialogBox::Server.
    PlainObject() { SetName("PlainObject"); }
    DynamicLoadLibrary::LoadableObject* New() override { return new PlainObject; }
};

}  // namespace

// Registers all four prototypes under the factory name "ScriptedDialogs" and always reports
// success.
ZEL_MODULE_EXPORT bool LibraryStart(DynamicLoadLibrary::FactoryOfLoadableObject& factory) {
    factory.SetName("ScriptedDialogs");
    factory.AddPrototype(new DoubleDialog);
    factory.AddPrototype(new CancelDialog);
    factory.AddPrototype(new BrokenDialog);
    factory.AddPrototype(new PlainObject);
    return true;
}

ZEL_MODULE_EXPORT void LibraryStop() {}
