// Any bytes read as a pipeline file, into a pipeline of a system whose seed
// library holds a source, a filter and a two-input sink. The reading must
// end cleanly, and what it built must hold together: distinct processor and
// link ids, links with both ends on processors of the pipeline.
// The build writes a seed (the golden pipeline file moved to the seed
// library) into <build>/fuzz/PipelineSeeds.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>

#include "Debug.h"
#include "Pipeline.h"
#include "Port.h"
#include "Processor.h"
#include "StorageLibrary.h"
#include "System.h"

namespace {

void Fail(int line) {
    fprintf(stderr, "property broken at line %d\n", line);
    abort();
}

template <int Inputs, int Outputs>
class Node : public Zel::Processor {
public:
    explicit Node(const char* name) {
        Name() = name;
        Create(Inputs, Outputs, true);
    }
    Zel::Processor* New() override { return new Node(Name().c_str()); }
    bool ProcessCode() override { return true; }
    bool ReadSelf(StorageLibrary::ArchiveReader& doc) override {
        doc.Read("Setting", m_iSetting);
        if (m_iSetting == -1) doc.LeaveSection();  // a reader that loses its place
        return Zel::Processor::ReadSelf(doc);
    }

private:
    int m_iSetting = 0;
};

Zel::System* FuzzSystem() {
    static Zel::System* system = [] {
        auto* s = new Zel::System;
        Zel::FactoryOfProcessor& seed = s->LibraryRoster()->Library(0)->Factory();
        seed.AddPrototype(new Node<0, 1>("TestSource"));
        seed.AddPrototype(new Node<1, 1>("TestFilter"));
        seed.AddPrototype(new Node<2, 0>("TestSink"));
        return s;
    }();
    return system;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Debug::NullOutput quiet;
    Debug::SetOutput(&quiet);
    Debug::SetShowGuiOnError(false);

    StorageLibrary::ArchiveReader reader;
    if (!reader.Open(reinterpret_cast<const char*>(data), static_cast<unsigned>(size))) return 0;
    Zel::System* system = FuzzSystem();
    Zel::Pipeline* pipeline = system->NewPipeline();
    pipeline->ReadSelf(reader);

    std::set<int> ids;
    for (Zel::Processor* p : pipeline->Processors())
        if (!ids.insert(p->Id()).second) Fail(__LINE__);
    std::set<int> linkIds;
    for (Zel::Link* link : pipeline->Links()) {
        if (!linkIds.insert(link->Id()).second) Fail(__LINE__);
        if (!link->IsConnected()) Fail(__LINE__);
        if (link->Source()->OwnerProcessor()->Owner() != pipeline) Fail(__LINE__);
        if (link->Sink()->OwnerProcessor()->Owner() != pipeline) Fail(__LINE__);
    }
    if (pipeline->LinkIdCounter() < 0) Fail(__LINE__);
    system->DeletePipeline(pipeline);
    return 0;
}
