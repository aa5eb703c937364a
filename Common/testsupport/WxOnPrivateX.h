// wx for a test program that shows or measures windows: a private X server
// (PrivateXServer), openbox on it when asked, and wx started on it before
// the first test and cleaned up after the last. Registered once, as
//   ::testing::AddGlobalTestEnvironment(new ZelTest::WxOnPrivateX("Name_test"));
//
// Header only: the test support library itself has no wx.
// Threads: the test program's main thread.
#pragma once

#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/init.h>

#include "PrivateXServer.h"

namespace ZelTest {

class WxOnPrivateX : public ::testing::Environment {
public:
    // name: the program's name to wx (argv[0]), kept by the caller.
    explicit WxOnPrivateX(char* name, bool withWindowManager = false)
        : m_argv{name, nullptr}, m_bWindowManager(withWindowManager) {}

    void SetUp() override {
        ZelTest::RequireForEveryTest(m_server.Start(), "Xvfb did not start");
        if (m_bWindowManager) {
            ZelTest::RequireForEveryTest(m_server.StartWindowManager(), "openbox did not start");
        }
        wxApp::SetInstance(new wxApp);
        ZelTest::RequireForEveryTest(wxEntryStart(m_argc, m_argv), "no X display");
    }
    void TearDown() override { wxEntryCleanup(); }

private:
    PrivateXServer m_server;
    int m_argc = 1;
    char* m_argv[2];
    bool m_bWindowManager;
};

}  // namespace ZelTest
