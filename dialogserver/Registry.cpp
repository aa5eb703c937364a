/*
 * Registers every box of the dialog server with the loader's factory: LibraryStart names the
 * factory, adds one newly made prototype of each box (twenty-one in all) and reports success, and
 * LibraryStop does nothing.
 */
#include "DialogBoxes.h"

bool LibraryStart(DynamicLoadLibrary::FactoryOfLoadableObject& factory) {
    using namespace DialogBoxServer;
    factory.SetName("ZelDialogBoxServer");
    // The box numbers the sources use, such as 8 for IntegerEnterDialogBox, 15 and 16 for the
    // remote windows and 21 for MultipleChoicesListSelectorDialogBox, are places in this list
    // counted from 1.
    factory.AddPrototype(new TamsoAboutDialogBox);
    factory.AddPrototype(new LinkSettingDialogBox);
    factory.AddPrototype(new FileSelectorDialogBox);
    factory.AddPrototype(new RectSettingDialogBox);
    factory.AddPrototype(new ProcessorInfoDialogBox);
    factory.AddPrototype(new ImageFileListDialogBox);
    factory.AddPrototype(new FilesChooserDialogBox);
    factory.AddPrototype(new IntegerEnterDialogBox);
    factory.AddPrototype(new IntegerEnterDialogBox2);
    factory.AddPrototype(new ListSelectorDialogBox);
    factory.AddPrototype(new ImageTypeAndOutputDirectoryDialogBox);
    factory.AddPrototype(new ParametersEnterDialogBox);
    factory.AddPrototype(new TcpIpSenderDialogBox);
    factory.AddPrototype(new TcpIpReceiverDialogBox);
    factory.AddPrototype(new RemotePipelineExecutorDialogBox);
    factory.AddPrototype(new RpcClientConfigDialogBox);
    factory.AddPrototype(new RpcServerConfigDialogBox);
    factory.AddPrototype(new CounterConfigDialogBox);
    factory.AddPrototype(new HeadTrackerConfigDialogBox);
    factory.AddPrototype(new BackPropagationConfigDialogBox);
    factory.AddPrototype(new MultipleChoicesListSelectorDialogBox);
    return true;
}

void LibraryStop() {}
