// Any bytes read as a reply of the display server: every output reader
// must refuse cleanly or fill its output, and never allocate for pixels
// the reply does not hold.
#include <cstddef>
#include <cstdint>
#include <string>

#include "Debug.h"
#include "RemoteDisplay.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool quiet = [] {
        Debug::SetShowGuiOnError(false);
        Debug::DisableOutput();
        return true;
    }();
    (void)quiet;
    if (size > (1u << 20)) return 0;
    RpcLibrary::InputChannel reply;
    if (!reply.Buffer()->Allocate(size)) return 0;
    if (size) std::copy(data, data + size, static_cast<uint8_t*>(reply.Buffer()->Data()));
    if (!reply.Open()) return 0;
    RpcLibrary::MethodDecoder decoder(reply);
    RpcLibrary::ParameterDecoder& in = decoder.Parameter();
    for (int position = 0; position < 3; ++position) {
        RemoteDisplay::Rect rect(1, 2, 3, 4);
        RemoteDisplay::ReadArgument(in, position, rect);
        Graphics2D::Bitmap bitmap;
        RemoteDisplay::ReadArgument(in, position, bitmap);
        Zel::RgbColorImage image;
        if (RemoteDisplay::ReadArgument(in, position, image) && image.LinearSize() > 0) {
            Graphics2D::Bitmap shown;
            if (shown.Allocate(int(image.Width()), int(image.Height()))) {
                Zel::DisplayBuffer buffer(&shown);
                image.Draw(buffer);
            }
        }
        std::string name;
        if (RemoteDisplay::HasElement(in.Reader(), in.ArgName(position))) in.Read(position, name);
    }
    return 0;
}
