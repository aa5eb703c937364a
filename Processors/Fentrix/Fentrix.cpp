// Fentrix: the OpenCV bridge. Adds the image kind "OpenCV.Image" to the
// core's image factory while the library is open.
#include "DynamicLoadLibrary.h"
#include "FentrixProcessors.h"
#include "OpenCVImage.h"
#include "System.h"

// The old window system's start-up call; nothing to start here. Kept
// hidden: the bundle exports only its entry points.
int cvInitSystem(int, char**) { return 1; }

ZEL_MODULE_EXPORT bool ZelLibraryStart(Zel::FactoryOfProcessor& factory) {
    Zel::GlobalFactoryOfImage().Add(new OpenCV::Image);
    factory.SetName("Fentrix");
    factory.AddPrototype(new OpenCV::ZelImageToOCVImage);
    factory.AddPrototype(new OpenCV::HaarDetectObjects);
    factory.AddPrototype(new OpenCV::StereoDisparity);
    return true;
}

ZEL_MODULE_EXPORT void ZelLibraryStop() {
    // The kind's code leaves with the library.
    const OpenCV::Image kind;
    Zel::GlobalFactoryOfImage().Remove(kind);
}
