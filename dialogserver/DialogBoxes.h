// DialogBoxes: the 21 dialog boxes the dialog server answers to.
//
// A box is the server half of one named dialog: it reads its inputs from
// the exchange file (a ConfigFile whose section path the program selected),
// shows a window or a standard prompt through Formwell::ShowModal and, when
// accepted, writes the section afresh with its outputs only and answers 1.
// Otherwise it answers 0 and leaves the file as the client wrote it (the
// about, information and multiple-choice boxes have their own rules). An
// answer that cannot be written (Formwell::Answer) is reported and counts as
// cancelled: 0.
//
// Boxes hold no data; the registry (Registry.cpp) keeps one prototype of
// each and the program clones the one it shows. Each window group
// implements its boxes beside its windows:
//   PromptBoxes.cpp                 8, 9, 10, 12, 21 (wx's standard prompts)
//   LinkAndRectWindows.cpp          2, 4
//   ProcessorSettingsWindows.cpp    18, 19, 20
//   FileWindows.cpp                 3, 6, 7
//   WriterAndInfoWindows.cpp        5, 11
//   NetworkWindows.cpp              13, 14, 17
//   RemoteWindows.cpp               15, 16
//   AboutWindow.cpp                 1
//
// Threads: the GUI thread only.
#pragma once

#include "DialogBox.h"

namespace DialogBoxServer {

// Names the box and clones it as its own class.
template <class Derived>
class Box : public DialogBox::Server {
public:
    DynamicLoadLibrary::LoadableObject* New() override { return new Derived; }

protected:
    explicit Box(const char* lookupName) { SetName(lookupName); }
};

#define FORMWELL_BOX(Class, lookupName)                                                                        \
    class Class : public Box<Class> {                                                                         \
    public:                                                                                                   \
        Class() : Box(lookupName) {}                                                                          \
        int Show(StorageLibrary::ConfigFile* config, const char* title, int number,                           \
                 DialogBox::EShowMode mode) override;                                                         \
    }

// In the registry's order.
FORMWELL_BOX(TamsoAboutDialogBox, "AboutTamsoDialog");
FORMWELL_BOX(LinkSettingDialogBox, "LinkSettingDialog");
FORMWELL_BOX(FileSelectorDialogBox, "FileSelectorDialog");
FORMWELL_BOX(RectSettingDialogBox, "RectSettingDialog");
FORMWELL_BOX(ProcessorInfoDialogBox, "ProcessorInfoDialog");
FORMWELL_BOX(ImageFileListDialogBox, "ImageFileListDialog");
FORMWELL_BOX(FilesChooserDialogBox, "FilesChooserDialog");
FORMWELL_BOX(IntegerEnterDialogBox, "IntegerEnterDialog");
FORMWELL_BOX(IntegerEnterDialogBox2, "GenIntEnterDialog");
FORMWELL_BOX(ListSelectorDialogBox, "ListSelectorDialog");
FORMWELL_BOX(ImageTypeAndOutputDirectoryDialogBox, "ImageFileWriterDialog");
FORMWELL_BOX(ParametersEnterDialogBox, "ParametersEnterDialog");
FORMWELL_BOX(TcpIpSenderDialogBox, "TcpIpSenderDialog");
FORMWELL_BOX(TcpIpReceiverDialogBox, "TcpIpReceiverDialog");
FORMWELL_BOX(RemotePipelineExecutorDialogBox, "RemotePipelineExecutorDialog");
FORMWELL_BOX(RpcClientConfigDialogBox, "RpcClientConfigDialog");
FORMWELL_BOX(RpcServerConfigDialogBox, "RpcServerConfigDialog");
FORMWELL_BOX(CounterConfigDialogBox, "CounterConfigDialog");
FORMWELL_BOX(HeadTrackerConfigDialogBox, "HeadTrackerConfigDialog");
FORMWELL_BOX(BackPropagationConfigDialogBox, "BackPropagationConfigDialog");
FORMWELL_BOX(MultipleChoicesListSelectorDialogBox, "MultipleChoicesListSelectorDialog");

#undef FORMWELL_BOX

}  // namespace DialogBoxServer

// The registry: names the factory "ZelDialogBoxServer" and adds one
// prototype of each box in the order above. Always true. LibraryStop does
// nothing. Local to the program, not exported.
bool LibraryStart(DynamicLoadLibrary::FactoryOfLoadableObject& factory);
void LibraryStop();
