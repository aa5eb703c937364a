// The routers of Corvisk: copying (Duplicator), merging (Multiplexer),
// dealing (DeMultiplexer), discarding (Destroyer), delaying (Delay) and
// sorting by kind (ImageTypeIdentifier).
//
// Promises: each is default-constructible and clones itself with New(). Port
// counts stay within 1 or 2 and kMaxPorts whatever a file or a dialog says:
// a count missing from a file (or 0) gives the construction count, a larger
// one gives kMaxPorts; a dialog answer outside the range changes nothing.
// Every image popped is pushed, queued or deleted exactly once, a stop in the
// middle of a cycle included.
//
// Ownership: the DeMultiplexer and the Delay own the images waiting in their
// queues; they keep them across runs and delete them when destroyed.
//
// Threads: ProcessCode and ProcessImage run on the processor's own thread;
// construction, configuration and persistence on the editing thread while the
// processor is stopped.
#pragma once

#include "Port.h"
#include "ProcessorFamilies.h"

namespace UtilityProcessor {

// The most ports a router takes from a file or a dialog.
constexpr unsigned kMaxPorts = 10;

// A consumer's inputs from "NumberOfInputPorts" (0 or none gives 1, more
// than kMaxPorts gives kMaxPorts), its box set up again, then the
// "Processor" section.
bool ReadConsumerInputs(Zel::ImageConsumer& p, StorageLibrary::ArchiveReader& ar, bool resizable);

class Duplicator : public Zel::Processor {
public:
    Duplicator();
    Zel::Processor* New() override { return new Duplicator; }
    // Remakes the ports: one input, n outputs (2 to kMaxPorts), "Original"
    // then "Duplicate".
    bool Create(unsigned n);
    bool ProcessCode() override;
    bool ConfigureSelf() override;
    bool IsConfigurable() override { return true; }
    bool CanRunRemotely() override { return false; }
    bool WriteSelf(StorageLibrary::ArchiveWriter& ar) override;
    bool ReadSelf(StorageLibrary::ArchiveReader& ar) override;
};

class Multiplexer : public Zel::Processor {
public:
    Multiplexer();
    Zel::Processor* New() override { return new Multiplexer; }
    // Remakes the ports: n inputs (2 to kMaxPorts), one output.
    bool Create(unsigned n);
    bool ProcessCode() override;
    bool ConfigureSelf() override;
    bool IsConfigurable() override { return true; }
    bool CanRunRemotely() override { return false; }
    bool WriteSelf(StorageLibrary::ArchiveWriter& ar) override;
    bool ReadSelf(StorageLibrary::ArchiveReader& ar) override;
};

class DeMultiplexer : public Zel::Processor {
public:
    static constexpr unsigned long kQueueTimeOut = 5000;

    DeMultiplexer();
    Zel::Processor* New() override { return new DeMultiplexer; }
    // Remakes the ports: one input, n outputs (2 to kMaxPorts); the queue
    // holds twice the outputs under the queue's limit rule.
    bool Create(unsigned n);
    bool ProcessCode() override;
    bool ConfigureSelf() override;
    bool IsConfigurable() override { return true; }
    bool CanRunRemotely() override { return false; }
    bool WriteSelf(StorageLibrary::ArchiveWriter& ar) override;
    bool ReadSelf(StorageLibrary::ArchiveReader& ar) override;
    Zel::Queue& WaitingImages() { return m_Queue; }

private:
    Zel::Queue m_Queue;
};

class Destroyer : public Zel::ImageConsumer {
public:
    Destroyer();
    Zel::Processor* New() override { return new Destroyer; }
    void Consume(Zel::Image* image) override;
    bool ConfigureSelf() override;
    bool IsConfigurable() override { return true; }
    bool CanRunRemotely() override { return false; }
    bool ReadSelf(StorageLibrary::ArchiveReader& ar) override;
};

// Passes the first image of each cycle on and holds the second back; a held
// image leaves, before the cycle's first, once two are held.
class Delay : public Zel::InPlaceProcessor {
public:
    Delay();
    Zel::Processor* New() override { return new Delay; }
    void ProcessImage(Zel::Image* image) override;
    Zel::Queue& HeldImages() { return m_Queue; }

private:
    Zel::Queue m_Queue;
};

// Sends each image, unchanged, to the output of its exact kind.
class ImageTypeIdentifier : public Zel::Processor {
public:
    ImageTypeIdentifier();
    Zel::Processor* New() override { return new ImageTypeIdentifier; }
    bool ProcessCode() override;
};

}  // namespace UtilityProcessor
