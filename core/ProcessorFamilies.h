// Processor family bases: the common shapes of image processors.
//
// Promises: each base makes its ports, implements one run-loop step
// (ProcessCode) and leaves one or more operations to the subclass:
// - InPlaceProcessor changes each image and passes it on;
// - OutOfPlaceProcessor makes a new image from each one ("Original", "Result");
// - BinaryOperatorProcessor combines two images of one kind and size;
// - ImageProducer produces images from nothing;
// - ImageConsumer swallows one image from each of its n inputs per step;
// - NeighborhoodProcessor and its two variants compute a real image whose
//   pixels come from the neighbourhood of each input pixel;
// - Filter<In, Out> turns images of kind In into new images of kind Out.
// A result that the subclass promises to write whole is taken without
// clearing; NeighborhoodProcessor::ProcessImage and its overrides write
// every pixel of out.
// Ownership never doubles: an image the subclass hands back that is the
// input, or null, is neither deleted twice nor pushed twice. Port counts
// that come from files or dialogs are capped (kMaxPortCount).
//
// Ownership: images popped in a step belong to the step until they are
// pushed; ImageConsumer::Consume owns the image it is given.
//
// Threads: ProcessCode and the subclass operations run on the processor's
// own thread; construction, Create, persistence and settings on the editing
// thread while the processor is stopped.
#pragma once

#include <typeinfo>

#include "Image.h"
#include "MathLibrary.h"
#include "Port.h"
#include "Processor.h"
#include "StorageLibrary.h"

namespace Zel {

// The most ports a count from a file or a dialog may ask for.
constexpr unsigned kMaxPortCount = 64;

// A port count stored under key; a missing or negative value reads as 0.
unsigned ReadPortCount(StorageLibrary::ArchiveReader& ar, const char* key);

class InPlaceProcessor : public Processor {
public:
    InPlaceProcessor();
    bool ProcessCode() override;
    virtual void ProcessImage(Image* image) = 0;
};

class OutOfPlaceProcessor : public Processor {
public:
    OutOfPlaceProcessor();
    bool ProcessCode() override;
    // Must return a new image; null sends nothing on "Result", and the input
    // itself sends a copy there.
    virtual Image* ProcessImage(Image* image) = 0;
};

class BinaryOperatorProcessor : public Processor {
public:
    BinaryOperatorProcessor();
    bool ProcessCode() override;
    // Images of one kind and pixel count; the result is pushed, and lhs and
    // rhs deleted unless one of them is the result.
    virtual Image* ProcessImage(Image* lhs, Image* rhs) = 0;
};

class ImageProducer : public Processor {
public:
    ImageProducer();
    bool ProcessCode() override;
    virtual Image* Produce() = 0;  // a new image, or null for none this step
};

class ImageConsumer : public Processor {
public:
    ImageConsumer();
    bool ProcessCode() override;
    virtual void Consume(Image* image) = 0;  // owns the image

    // Removes every port (and its links) and makes n inputs: 0 gives 1, more
    // than kMaxPortCount gives kMaxPortCount. Refused while running.
    bool Create(unsigned n);
    bool WriteSelf(StorageLibrary::ArchiveWriter& ar) override;
    bool ReadSelf(StorageLibrary::ArchiveReader& ar) override;
};

using NeighborVector = MathLibrary::Vector<float>;

class NeighborhoodProcessor : public Processor {
public:
    static constexpr int kMaxNeighborSize = 63;

    NeighborhoodProcessor();
    ~NeighborhoodProcessor() override;

    // Fills out (re-allocated to in's size when needed): channel 0 of each
    // pixel is ProcessNeightbor of the pixel's neighbourhood in channel 0 of in.
    // Overrides too must write every pixel of out: it may come uncleared.
    virtual void ProcessImage(Image& in, RealImage& out);
    // Channel 0 of the current image at (x, y); 0 outside it.
    virtual float Pixel(int x, int y);
    // The size x size square centred on (x, y), row by row; 0 outside.
    virtual void FillNeighborVectorAt(int x, int y);
    virtual float ProcessNeightbor(NeighborVector& neighbors) = 0;

    // Odd sizes only (an even size is raised by one); bounded to
    // 1..kMaxNeighborSize.
    void SetNeighborSize(int size);
    int NeighborSize() const { return m_iNeighborSize; }
    NeighborVector& Neighbors() { return m_Neighbors; }

protected:
    NeighborVector m_Neighbors;
    int m_iNeighborSize;
    Image* m_pImage;  // the image being processed

private:
    float* m_pNeighborData = nullptr;  // the vector's elements, when contiguous
};

class InPlaceNeighborhoodProcessor : public NeighborhoodProcessor {
public:
    InPlaceNeighborhoodProcessor();
    bool ProcessCode() override;
};

class OutOfPlaceNeighborhoodProcessor : public NeighborhoodProcessor {
public:
    OutOfPlaceNeighborhoodProcessor();
    bool ProcessCode() override;
};

// Turns images of kind In into new images of kind Out. In place the input is
// replaced by the result on output 0; out of place the input goes on output
// 0 and the result on output 1. Images of another kind pass unchanged (out of
// place with a copy on output 1).
template <class In, class Out>
class Filter : public Processor {
public:
    explicit Filter(bool inPlace = true) : m_bInPlace(inPlace) { Processor::Create(1, inPlace ? 1 : 2, true); }

    virtual void ProcessImage(In* in, Out* out) = 0;
    // True when ProcessImage writes every pixel of out: out is then taken
    // without clearing its pixels first. Its marks start clear either way.
    virtual bool WritesEveryPixel() const { return false; }

    bool IsInPlace() const { return m_bInPlace; }

    bool Create(bool inPlace) {
        if (inPlace == m_bInPlace && IsCreated()) return true;
        m_bInPlace = inPlace;
        if (!IsCreated()) return Processor::Create(1, inPlace ? 1 : 2, true);
        if (inPlace && NumberOfOutput() == 2)
            RemoveOutputPort(1);
        else if (!inPlace && NumberOfOutput() == 1)
            AddOutputPort(1);
        return true;
    }

    bool ProcessCode() override {
        Image* image = InputPortNumber(0)->Pop();
        if (!image) return false;
        In* in = dynamic_cast<In*>(image);
        if (in) {
            Out* out = new Out;
            const bool taken = WritesEveryPixel() ? out->AllocateForOverwrite(in->Width(), in->Height(), false)
                                                  : out->Allocate(in->Width(), in->Height());
            if (!taken) {
                delete out;
                out = nullptr;
            }
            if (out) {
                try {
                    ProcessImage(in, out);
                } catch (...) {
                    delete out;
                    throw;
                }
            }
            if (m_bInPlace) {
                if (out) {
                    DeleteImage(image);
                    OutputPortNumber(0)->Push(out);
                } else {
                    OutputPortNumber(0)->Push(image);
                }
            } else {
                OutputPortNumber(0)->Push(image);
                if (out) OutputPortNumber(1)->Push(out);
            }
            return true;
        }
        if (!m_bInPlace && NumberOfOutput() > 1) {
            Image* copy = image->Clone(nullptr);
            OutputPortNumber(0)->Push(image);
            OutputPortNumber(1)->Push(copy);
        } else {
            OutputPortNumber(0)->Push(image);
        }
        return true;
    }

    bool WriteSelf(StorageLibrary::ArchiveWriter& ar) override {
        ar.Write("InPlace", m_bInPlace ? 1 : 2);
        ar.Write("InputPortSymbolicName", InputPortNumber(0)->Name());
        ar.Write("OutputPort0SymbolicName", OutputPortNumber(0)->Name());
        if (!m_bInPlace && NumberOfOutput() > 1) ar.Write("OutputPort1SymbolicName", OutputPortNumber(1)->Name());
        return Processor::WriteSelf(ar);
    }

    bool ReadSelf(StorageLibrary::ArchiveReader& ar) override {
        bool inPlace = true;
        if (ar.IsLoaded()) {
            int value = 0;
            ar.Read("InPlace", value);
            inPlace = value == 1;
        }
        Create(inPlace);
        ReadPortName(ar, "InputPortSymbolicName", InputPortNumber(0));
        ReadPortName(ar, "OutputPort0SymbolicName", OutputPortNumber(0));
        if (!inPlace && NumberOfOutput() > 1) ReadPortName(ar, "OutputPort1SymbolicName", OutputPortNumber(1));
        VisualRepresentation().Setup(this, false);
        return Processor::ReadSelf(ar);
    }

private:
    static void ReadPortName(StorageLibrary::ArchiveReader& ar, const char* key, IoPort* port) {
        std::string name;
        if (ar.Read(key, name) && !name.empty()) port->SetName(name.c_str());
    }

    bool m_bInPlace;
};

}  // namespace Zel
