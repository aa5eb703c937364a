// Helpers for the tests of the family bases, built-in processors and image
// files: a processor running under an executor, small images, archive round
// trips in memory and a scratch folder.
#pragma once

#include <functional>
#include <memory>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "Executor.h"
#include "Image.h"
#include "Processor.h"
#include "StorageLibrary.h"
#include "TemporaryHome.h"

namespace BuiltinsTest {

using ImagePtr = std::unique_ptr<Zel::Image>;

// Runs one processor on its thread with open-ended links of the given
// time-out, stopped and unprepared on destruction.
class Running {
public:
    explicit Running(Zel::Processor& p, unsigned long timeoutMs = 2000) {
        EXPECT_TRUE(m_executor.Prepare(&p));
        m_executor.SetIoLinkProperties(15, timeoutMs);
        EXPECT_TRUE(m_executor.Start());
    }
    ~Running() { m_executor.UnPrepare(); }
    bool Push(unsigned input, Zel::Image* image) {
        if (m_executor.PushImage(input, image)) return true;
        delete image;
        return false;
    }
    ImagePtr Pop(unsigned output) { return ImagePtr(m_executor.PopImage(output)); }
    Zel::ExecutorOfOneProcessor& Executor() { return m_executor; }

private:
    Zel::ExecutorOfOneProcessor m_executor;
};

template <class Kind>
Kind* MakeImage(unsigned w, unsigned h) {
    Kind* image = new Kind;
    EXPECT_TRUE(image->Allocate(w, h));
    return image;
}

// A gray image whose pixel i holds (i * step + start) mod 256.
inline Zel::GrayScaleImage* MakeGray(unsigned w, unsigned h, unsigned start = 0, unsigned step = 1) {
    auto* image = MakeImage<Zel::GrayScaleImage>(w, h);
    unsigned char* p = image->PixelContainer().Bytes();
    for (unsigned i = 0; i < w * h; ++i) p[i] = static_cast<unsigned char>((i * step + start) & 0xff);
    return image;
}

inline std::string WriteToText(const std::function<void(StorageLibrary::ArchiveWriter&)>& write) {
    std::ostringstream text;
    StorageLibrary::ArchiveWriter ar;
    EXPECT_TRUE(ar.Open(text, "noname"));
    write(ar);
    EXPECT_TRUE(ar.Close());
    return text.str();
}

// Writes from and reads the text into to; returns the text.
template <class P>
std::string RoundTrip(P& from, P& to) {
    const std::string text = WriteToText([&](StorageLibrary::ArchiveWriter& ar) { from.WriteSelf(ar); });
    StorageLibrary::ArchiveReader reader;
    EXPECT_TRUE(reader.Open(text.c_str(), static_cast<unsigned>(text.size())));
    EXPECT_TRUE(to.ReadSelf(reader));
    return text;
}

inline bool ReadFromText(const std::string& text, const std::function<bool(StorageLibrary::ArchiveReader&)>& read) {
    StorageLibrary::ArchiveReader reader;
    if (!reader.Open(text.c_str(), static_cast<unsigned>(text.size()))) return false;
    return read(reader);
}

// A fresh folder "/tmp/<prefix>-XXXXXX", removed with all in it.
using TempFolder = ZelTest::TemporaryFolder;

}  // namespace BuiltinsTest
