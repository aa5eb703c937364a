// The engine tests' fixture: captures the trace and checks that every
// CountedImage made by a test was deleted exactly once by its end.
#pragma once

#include <gtest/gtest.h>

#include "CapturingOutput.h"
#include "Port.h"
#include "testsupport/EngineTestKit.h"

namespace EngineTest {

class EngineFixture : public ::testing::Test {
protected:
    // A non-zero slice shortens the link waits for the test (stops then end sooner).
    explicit EngineFixture(unsigned long waitSliceMs = 0) : m_dwWaitSliceMs(waitSliceMs) {}

    void SetUp() override {
        ASSERT_EQ(CountedImage::Live(), 0);
        if (m_dwWaitSliceMs) Zel::Queue::SetWaitSlice(m_dwWaitSliceMs);
    }
    void TearDown() override {
        if (m_dwWaitSliceMs) Zel::Queue::SetWaitSlice(100);
        EXPECT_EQ(CountedImage::Live(), 0) << "an image was leaked or deleted twice";
    }

    ZelTest::CaptureTrace trace;

private:
    unsigned long m_dwWaitSliceMs;
};

}  // namespace EngineTest
