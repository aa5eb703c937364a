// For the codec helper's tests: the helper as the editor loads it, from
// the application bundle beside the test programs, held loaded for each
// test, with the trace captured and a scratch folder.
//
// Threads: set up and torn down on the test's thread.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "CapturingOutput.h"
#include "Executable.h"
#include "ImageFileIo.h"
#include "TemporaryHome.h"

namespace ZelTest {

inline std::string HelperPath() {
    return std::string(Executable::SelfPath()) +
           "../TamsoStudio.app/Contents/Resources/Morvane.bundle/Contents/MacOS/Morvane";
}

class HelperInUse : public ::testing::Test {
protected:
    void SetUp() override {
        Zel::ImageFileIo::SetPathToHelper(HelperPath().c_str());
        m_use.reset(new Zel::ImageFileIo::Using);
        ASSERT_TRUE(Zel::ImageFileIo::IsReady());
    }
    void TearDown() override {
        m_use.reset();
        Zel::ImageFileIo::SetPathToHelper(nullptr);
    }
    CaptureTrace capture;
    TemporaryFolder folder{"zel-decoding"};
    std::unique_ptr<Zel::ImageFileIo::Using> m_use;
};

}  // namespace ZelTest
