// Small processors and a fake editor for the engine's tests: a producer, a
// pass-through, a consumer and a processor that throws on demand, all moving
// CountedImage objects, whose live count shows any image lost or leaked.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "Image.h"
#include "Pipeline.h"
#include "Port.h"
#include "Processor.h"

namespace EngineTest {

class CountedImage : public Zel::GrayScaleImage {
public:
    explicit CountedImage(int serial = 0) : m_iSerial(serial) { ++Live(); }
    ~CountedImage() override { --Live(); }
    int Serial() const { return m_iSerial; }
    static std::atomic<int>& Live() {
        static std::atomic<int> live{0};
        return live;
    }

private:
    int m_iSerial;
};

inline int SerialOf(Zel::Image* image) {
    auto* counted = dynamic_cast<CountedImage*>(image);
    return counted ? counted->Serial() : -1;
}

// Makes images numbered from 0; stops making them after `limit` (-1: never).
class Producer : public Zel::Processor {
public:
    explicit Producer(int limit = -1) : m_iLimit(limit) {
        Name() = "TestProducer";
        LibraryName() = "EngineTest";
        Create(0, 1, true);
    }
    Zel::Processor* New() override { return new Producer; }
    bool ProcessCode() override {
        if (m_iLimit >= 0 && m_Made >= m_iLimit) return true;
        OutputPortNumber(0)->Push(new CountedImage(m_Made++));
        return true;
    }
    std::atomic<int> m_Made{0};

private:
    int m_iLimit;
};

class PassThrough : public Zel::Processor {
public:
    PassThrough() {
        Name() = "TestPassThrough";
        LibraryName() = "EngineTest";
        Create(1, 1, true);
    }
    Zel::Processor* New() override { return new PassThrough; }
    bool ProcessCode() override {
        OutputPortNumber(0)->Push(InputPortNumber(0)->Pop());
        return true;
    }
};

// Takes one image from each input per cycle and deletes it.
class Consumer : public Zel::Processor {
public:
    explicit Consumer(unsigned inputs = 1) {
        Name() = "TestConsumer";
        LibraryName() = "EngineTest";
        Create(inputs, 0, true);
    }
    Zel::Processor* New() override { return new Consumer; }
    bool ProcessCode() override {
        for (unsigned i = 0; i < NumberOfInput(); ++i) {
            Zel::Image* image = InputPortNumber(i)->Pop();
            {
                std::lock_guard<std::mutex> guard(m_Lock);
                m_Serials.push_back(SerialOf(image));
            }
            ++m_Consumed;
            DeleteImage(image);
        }
        return true;
    }
    std::vector<int> Serials() {
        std::lock_guard<std::mutex> guard(m_Lock);
        return m_Serials;
    }
    std::atomic<int> m_Consumed{0};

private:
    std::mutex m_Lock;
    std::vector<int> m_Serials;
};

// Runs a test-chosen body as its ProcessCode; counts calls and hooks.
class Scripted : public Zel::Processor {
public:
    Scripted(unsigned inputs, unsigned outputs) {
        Name() = "TestScripted";
        LibraryName() = "EngineTest";
        Create(inputs, outputs, true);
    }
    Zel::Processor* New() override { return nullptr; }
    bool ProcessCode() override {
        ++m_Cycles;
        if (m_Body) m_Body(*this);
        return true;
    }
    bool BeforeRun() override {
        ++m_BeforeRun;
        return m_bAllowRun;
    }
    bool AfterStop() override {
        ++m_AfterStop;
        return true;
    }
    std::function<void(Scripted&)> m_Body;
    bool m_bAllowRun = true;
    std::atomic<int> m_Cycles{0};
    std::atomic<int> m_BeforeRun{0};
    std::atomic<int> m_AfterStop{0};
};

// The editor's side: counts requests; optionally stops the pipeline on a
// thread of its own, as an editor would from its event loop.
class FakeGui : public Zel::GuiControlOfPipeline {
public:
    void RequestRun() override { ++m_Runs; }
    void RequestStop() override { ++m_StopRequests; }
    void RunMessageLoop() override { ++m_MessageLoops; }
    std::atomic<int> m_Runs{0};
    std::atomic<int> m_StopRequests{0};
    std::atomic<int> m_MessageLoops{0};
};

// producer -> n pass-throughs -> consumer, owned by the pipeline. The
// producer stops after `limit` images (-1: never).
inline Consumer* BuildChain(Zel::Pipeline& pipeline, int passThroughs, int limit = -1,
                            Producer** producerOut = nullptr) {
    Producer* producer = new Producer(limit);
    pipeline.AddProcessor(producer, true);
    Zel::Processor* last = producer;
    for (int i = 0; i < passThroughs; ++i) {
        Zel::Processor* next = pipeline.AddProcessor(new PassThrough, true);
        pipeline.AddLink(last->OutputPortNumber(0), next->InputPortNumber(0), true);
        last = next;
    }
    Consumer* consumer = new Consumer;
    pipeline.AddProcessor(consumer, true);
    pipeline.AddLink(last->OutputPortNumber(0), consumer->InputPortNumber(0), true);
    if (producerOut) *producerOut = producer;
    return consumer;
}

}  // namespace EngineTest
