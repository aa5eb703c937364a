// Processors of the test plug-ins: a source, a filter and a two-input sink,
// each with one setting of its own, saved before the "Processor" section as
// every processor does. Prototypes trace their deletion.
#pragma once

#include "Debug.h"
#include "Processor.h"
#include "StorageLibrary.h"
#include "System.h"

namespace {

template <int Inputs, int Outputs>
class TestProcessor : public Zel::Processor {
public:
    explicit TestProcessor(const char* name, const char* setting) : m_szSetting(setting) {
        Name() = name;
        Create(Inputs, Outputs, true);
    }
    ~TestProcessor() override { Debug::Trace("deleted %s", Name().c_str()); }
    Zel::Processor* New() override { return new TestProcessor(Name().c_str(), m_szSetting); }
    bool ProcessCode() override { return true; }
    bool WriteSelf(StorageLibrary::ArchiveWriter& doc) override {
        doc.Write(m_szSetting, m_iSetting);
        return Zel::Processor::WriteSelf(doc);
    }
    // A setting of -1 or -2 makes the reader lose its place, as a faulty
    // processor might: it leaves sections it did not enter, or enters one
    // and stays.
    bool ReadSelf(StorageLibrary::ArchiveReader& doc) override {
        doc.Read(m_szSetting, m_iSetting);
        if (m_iSetting == -1) {
            for (int i = 0; i < 3; ++i) doc.LeaveSection();
            return true;
        }
        if (m_iSetting == -2) return doc.EnterSection("Processor");
        return Zel::Processor::ReadSelf(doc);
    }

    int m_iSetting = 7;

private:
    const char* m_szSetting;
};

using TestSource = TestProcessor<0, 1>;
using TestFilter = TestProcessor<1, 1>;
using TestSink = TestProcessor<2, 0>;

inline void AddTestPrototypes(Zel::FactoryOfProcessor& factory) {
    factory.AddPrototype(new TestSource("TestSource", "Level"));
    factory.AddPrototype(new TestFilter("TestFilter", "Gain"));
    factory.AddPrototype(new TestSink("TestSink", "Inputs"));
}

}  // namespace
