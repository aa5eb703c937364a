// The plug-in entry points of the frame-buffer library "Kolvane".
#include "FrameBuffers.h"
#include "System.h"

ZEL_MODULE_EXPORT bool ZelLibraryStart(Zel::FactoryOfProcessor& factory) {
    factory.SetName("Kolvane");
    factory.AddPrototype(new FrameBufferProcessor::DifferentBuffer);
    factory.AddPrototype(new FrameBufferProcessor::AverageBuffer);
    factory.AddPrototype(new FrameBufferProcessor::MemoryBuffer);
    return true;
}

ZEL_MODULE_EXPORT void ZelLibraryStop() {}
