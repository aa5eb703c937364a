// The boxes whose windows are not built yet: they show nothing, leave the
// exchange file alone and answer 0, as a box that was cancelled.
#include "Debug.h"
#include "DialogBoxes.h"

namespace DialogBoxServer {

namespace {

int NotYetShown(const char* box) {
    Debug::Trace("DialogBoxServer::%s has no window yet", box);
    return 0;
}

}  // namespace

#define FORMWELL_PENDING(Class)                                                                                \
    int Class::Show(StorageLibrary::ConfigFile*, const char*, int, DialogBox::EShowMode) {                    \
        return NotYetShown(#Class);                                                                           \
    }

FORMWELL_PENDING(TamsoAboutDialogBox)
FORMWELL_PENDING(FileSelectorDialogBox)
FORMWELL_PENDING(ProcessorInfoDialogBox)
FORMWELL_PENDING(ImageFileListDialogBox)
FORMWELL_PENDING(FilesChooserDialogBox)
FORMWELL_PENDING(ImageTypeAndOutputDirectoryDialogBox)
FORMWELL_PENDING(TcpIpSenderDialogBox)
FORMWELL_PENDING(TcpIpReceiverDialogBox)
FORMWELL_PENDING(RemotePipelineExecutorDialogBox)
FORMWELL_PENDING(RpcClientConfigDialogBox)
FORMWELL_PENDING(RpcServerConfigDialogBox)

#undef FORMWELL_PENDING

}  // namespace DialogBoxServer
