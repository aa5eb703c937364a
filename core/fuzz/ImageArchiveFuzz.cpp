// Any bytes read as an image archive by every core image kind and as a
// metadata container: reading must fail cleanly or give an image whose
// drawing, histogram, copies and resizing stay inside its buffers.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "Debug.h"
#include "Image.h"

namespace {

const char* const kKinds[] = {"Zel.BinaryImage",  "Zel.GrayScaleImage", "Zel.RgbColorImage",
                              "Zel.IntegerImage", "Zel.RealImage",      "Zel.ComplexImage"};

void Exercise(Zel::Image& image) {
    if (image.LinearSize() == 0 || image.LinearSize() > (1u << 16)) return;
    Graphics2D::Bitmap bitmap;
    if (bitmap.Allocate(int(image.Width()), int(image.Height()))) {
        Zel::DisplayBuffer buffer(&bitmap);
        image.Draw(buffer);
    }
    Zel::HistogramData histogram;
    image.ComputeHistogram(histogram);
    std::unique_ptr<Zel::Image> clone(image.Clone());
    Adt::Rectangle<unsigned int> rect(0, 0, image.Width() / 2, image.Height());
    std::unique_ptr<Zel::Image> part(image.Clone(&rect));
    std::unique_ptr<Zel::Image> resized(image.Resize(7, 5));
    if (clone) image.Embed(clone.get(), 0, 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool quiet = [] {
        Debug::SetShowGuiOnError(false);
        Debug::DisableOutput();
        return true;
    }();
    (void)quiet;
    if (size > (1u << 20)) return 0;
    StorageLibrary::ArchiveReader reader;
    if (!reader.Open(reinterpret_cast<const char*>(data), static_cast<unsigned>(size))) return 0;
    for (const char* kind : kKinds) {
        std::unique_ptr<Zel::Image> image(Zel::GlobalFactoryOfImage().Create(kind));
        if (image && image->ReadSelf(reader)) Exercise(*image);
        reader.Open(reinterpret_cast<const char*>(data), static_cast<unsigned>(size));
    }
    Zel::ContainerOfMetaData container;
    container.ReadSelf(reader);
    Zel::ContainerOfMetaData copy;
    copy.Copy(container);
    return 0;
}
