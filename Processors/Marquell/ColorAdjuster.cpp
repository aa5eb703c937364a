/*
 * Registers the Marquell library's single processor and implements it. Each cycle pops a colour
 * image and two grey-scale images. In a three-channel byte colour image it zeroes every pixel's
 * third byte. It then deletes the grey-scale images without reading them and pushes the colour
 * image on.
 */
#include "ColorAdjuster.h"

#include "DynamicLoadLibrary.h"
#include "Image.h"
#include "NamedPorts.h"
#include "Port.h"
#include "System.h"

namespace Marquell {

ColorAdjuster::ColorAdjuster() {
    Name() = "ColorAdjuster";
    ProcessorShared::CreateNamedPorts(*this, {"RGB(fluor)", "Gain(1..10)", "Norm(1..2)"}, {">"});
}

bool ColorAdjuster::ProcessCode() {
    Zel::RgbColorImage* color = InputPortNumber(0)->PopImageOfType<Zel::RgbColorImage>();
    Zel::GrayScaleImage* gain = InputPortNumber(1)->PopImageOfType<Zel::GrayScaleImage>();
    Zel::GrayScaleImage* norm = InputPortNumber(2)->PopImageOfType<Zel::GrayScaleImage>();
    Zel::ContainerOfPixel& pixels = color->PixelContainer();
    // Other pixel types or channel counts pass through unchanged.
    if (pixels.Type() == Zel::eByte && color->ChannelPerPixel() == 3) {
        unsigned char* v = pixels.Bytes();
        const unsigned n = pixels.ByteCount();
        // Starts at byte 2 and steps by 3, so only the third byte of each interleaved pixel
        // changes; bytes {10, 20, 30, 1, 2, 3} become {10, 20, 0, 1, 2, 0}.
        for (unsigned i = 2; i < n; i += 3) v[i] = 0;
    }
    DeleteImage(gain);
    DeleteImage(norm);
    OutputPortNumber(0)->Push(color);
    return true;
}

}  // namespace Marquell

ZEL_MODULE_EXPORT bool ZelLibraryStart(Zel::FactoryOfProcessor& factory) {
    factory.SetName("Marquell");
    factory.AddPrototype(new Marquell::ColorAdjuster);
    return true;
}

ZEL_MODULE_EXPORT void ZelLibraryStop() {}
