// The scripted dialog library (see ScriptedDialogs.h): one box per dialog
// name the dialog server knows. A box records the exchange file as the caller
// wrote it and answers the next scripted answer. An accepted answer with
// outputs rewrites the file with those outputs only, as the server does; one
// without outputs leaves the file as sent.
#include <fstream>
#include <sstream>

#include "DialogBox.h"
#include "ScriptedDialogs.h"

namespace {

ScriptedDialogs::Script g_script;

const char* const kNames[] = {
    "AboutTamsoDialog",       "LinkSettingDialog",       "FileSelectorDialog",
    "RectSettingDialog",      "ProcessorInfoDialog",     "ImageFileListDialog",
    "FilesChooserDialog",     "IntegerEnterDialog",      "GenIntEnterDialog",
    "ListSelectorDialog",     "ImageFileWriterDialog",   "ParametersEnterDialog",
    "TcpIpSenderDialog",      "TcpIpReceiverDialog",     "RemotePipelineExecutorDialog",
    "RpcClientConfigDialog",  "RpcServerConfigDialog",   "CounterConfigDialog",
    "HeadTrackerConfigDialog", "BackPropagationConfigDialog", "MultipleChoicesListSelectorDialog"};
constexpr int kCount = sizeof(kNames) / sizeof(kNames[0]);

std::string WholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// One class per name: the factory keeps one prototype per exact class.
template <int N>
class Box : public DialogBox::Server {
public:
    Box() { SetName(kNames[N]); }
    DynamicLoadLibrary::LoadableObject* New() override { return new Box<N>; }
    int Show(StorageLibrary::ConfigFile* config, const char* title, int number, DialogBox::EShowMode) override {
        ScriptedDialogs::Record record;
        record.dialog = kNames[N];
        record.title = title ? title : "";
        record.number = number;
        const std::string path = config->PathInUse();
        record.text = WholeFile(config->FileOfPath(path.c_str()));
        ScriptedDialogs::Answer answer = g_script.Take(std::move(record));
        if (answer.result == 1 && !answer.outputs.empty()) {
            config->EnterWritingMode();
            for (const auto& output : answer.outputs) config->WriteValue(output.first.c_str(), output.second.c_str());
            config->FlushAndClose();
        }
        return answer.result;
    }
};

template <int... N>
void AddBoxes(DynamicLoadLibrary::FactoryOfLoadableObject& factory, std::integer_sequence<int, N...>) {
    (factory.AddPrototype(new Box<N>), ...);
}

}  // namespace

ZEL_MODULE_EXPORT bool LibraryStart(DynamicLoadLibrary::FactoryOfLoadableObject& factory) {
    factory.SetName("ScriptedProcessorDialogs");
    AddBoxes(factory, std::make_integer_sequence<int, kCount>{});
    return true;
}

ZEL_MODULE_EXPORT void LibraryStop() {}

ZEL_MODULE_EXPORT ScriptedDialogs::Script* ZelScriptedDialogsScript() { return &g_script; }
