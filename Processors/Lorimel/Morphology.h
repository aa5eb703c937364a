// Lorimel's binary morphology: dilation, erosion, opening, closing and
// outline of a binary image by a structuring element that arrives as a
// second binary image on its own input.
//
// Promises: the functions return a new binary image of the first argument's
// size. A pixel is computed only when the whole mask, placed with its
// element (mW / 2, mH / 2) on it, lies inside the image; the frame of pixels
// nearer the border stays 0 (so an outline marks the set pixels of that
// frame too). Inside, erosion takes the smallest value under the mask's set
// elements starting from 1, dilation the largest starting from 0: a mask
// without set elements erodes to 1 and dilates to 0.
// The processors pass an image of another class than their binary
// prototype, or with a mask of another class, on unchanged with the reason
// written on its overlay.
//
// Memory: besides the result, a call takes a pointer per set mask
// element and, for a mask whose rows repeat (a square, a disc), which it
// takes row by row, at most 512 KiB of partial rows.
// Ownership: each processor's prototype is its own member. What a step pops
// is pushed or deleted within the step; intermediate images are deleted.
// Threads: the processor's own thread; the functions touch only their
// arguments.
#pragma once

#include "Image.h"
#include "Processor.h"

namespace MorphologyFunction {
namespace Binary {

// Null when an image does not hold one byte per pixel.
Zel::Image* Erosion(Zel::Image* image, Zel::Image* mask);
Zel::Image* Dilation(Zel::Image* image, Zel::Image* mask);
// The same into out, a one-byte image of image's size, every pixel written;
// false (out unchanged) for images of another layout.
bool ErosionInto(Zel::Image& image, Zel::Image& mask, Zel::Image& out);
bool DilationInto(Zel::Image& image, Zel::Image& mask, Zel::Image& out);
// |a - b|; all 0 when a and b hold different numbers of values.
Zel::Image* Subtract(Zel::Image* a, Zel::Image* b);

}  // namespace Binary
}  // namespace MorphologyFunction

namespace MorphologyProcessor {

class Operator : public Zel::Processor {
public:
    Operator();
    bool ProcessCode() override;
    // A new image, or null for nothing to push.
    virtual Zel::Image* ProcessImage(Zel::Image* image, Zel::Image* mask) = 0;
    void SetPrototypeImage(Zel::Image* prototype) { m_pPrototype = prototype; }

private:
    // Writes the two-line reason on image's overlay.
    static void Refuse(Zel::Image& image, const char* first, const char* second);

    Zel::Image* m_pPrototype = nullptr;  // not owned
};

// The common part of the five processors: a binary prototype of their own.
class BinaryOperator : public Operator {
protected:
    explicit BinaryOperator(const char* name);

private:
    Zel::BinaryImage m_Prototype;
};

class BinaryDilation : public BinaryOperator {
public:
    BinaryDilation() : BinaryOperator("BinaryDilation") {}
    Zel::Processor* New() override { return new BinaryDilation; }
    Zel::Image* ProcessImage(Zel::Image* image, Zel::Image* mask) override;
};

class BinaryErosion : public BinaryOperator {
public:
    BinaryErosion() : BinaryOperator("BinaryErosion") {}
    Zel::Processor* New() override { return new BinaryErosion; }
    Zel::Image* ProcessImage(Zel::Image* image, Zel::Image* mask) override;
};

class BinaryOpening : public BinaryOperator {
public:
    BinaryOpening() : BinaryOperator("BinaryOpening") {}
    Zel::Processor* New() override { return new BinaryOpening; }
    Zel::Image* ProcessImage(Zel::Image* image, Zel::Image* mask) override;
};

class BinaryClosing : public BinaryOperator {
public:
    BinaryClosing() : BinaryOperator("BinaryClosing") {}
    Zel::Processor* New() override { return new BinaryClosing; }
    Zel::Image* ProcessImage(Zel::Image* image, Zel::Image* mask) override;
};

class BinaryOutline : public BinaryOperator {
public:
    BinaryOutline() : BinaryOperator("BinaryOutline") {}
    Zel::Processor* New() override { return new BinaryOutline; }
    Zel::Image* ProcessImage(Zel::Image* image, Zel::Image* mask) override;
};

}  // namespace MorphologyProcessor
