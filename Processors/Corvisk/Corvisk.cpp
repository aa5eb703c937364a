// Corvisk: the library of general-purpose utility processors. Its start
// hands the factory one prototype of each processor, in the order of the
// library's table; pipeline files and the palette know them by these names.
#include "Channels.h"
#include "Converters.h"
#include "Counting.h"
#include "Display.h"
#include "DynamicLoadLibrary.h"
#include "Routing.h"
#include "System.h"

using namespace UtilityProcessor;

// Sets the library's name on the factory before it adds any prototype, then always reports
// success. Nothing here can fail or return false.
ZEL_MODULE_EXPORT bool ZelLibraryStart(Zel::FactoryOfProcessor& factory) {
    factory.SetName("Corvisk");
    // One prototype for each of the 32 processors, each made with new and kept by no one in this
    // function once it is handed to the factory. The array's order is the order AddPrototype sees
    // them in.
    Zel::Processor* const table[] = {
        new Duplicator,           // 1
        new Multiplexer,          // 2
        new DeMultiplexer,        // 3
        new Destroyer,            // 4
        new Delay,                // 5
        new DisplayImageAndPassItThrough,  // 6
        new DisplayImageAndDestroyIt,      // 7
        new CopyOverlayAndDisplay,         // 8
        new HistogramGenerator,            // 9
        new CountImageAndPassItThrough,    // 10
        new CountImageAndDestroyIt,        // 11
        new FramesPerSecondComputer,       // 12
        new RgbSeparator,                  // 13
        new RgbCombiner,                   // 14
        new ComplexSeparator,              // 15
        new ComplexCombiner,               // 16
        new ContourDisplay,                // 17
        new ConvertOverlayToImage,         // 18
        new WriteImageAsMatrixFile,        // 19
        new Rgb2GrayScale,        // 20
        new Rgb2Illuminance,      // 21
        new Rgb2His,              // 22
        new Rgb2Chromatic,        // 23
        new GrayScale2Complex,    // 24
        new GrayScale2Real,       // 25
        new GrayScale2Integer,    // 26
        new Binary2GrayScale,     // 27
        new Complex2GrayScale,    // 28
        new Real2GrayScale,       // 29
        new Integer2GrayScale,    // 30
        new Complex2Real,         // 31
        new ImageTypeIdentifier,  // 32
    };
    // Goes through the array in its declared order, so the factory gets the prototypes in the
    // table's order.
    for (Zel::Processor* prototype : table) factory.AddPrototype(prototype);
    return true;
}

// There is nothing to undo on stop: the start kept no state of its own beyond the prototypes it
// handed over.
ZEL_MODULE_EXPORT void ZelLibraryStop() {}
