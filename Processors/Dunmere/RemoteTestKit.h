// For the tests of the remote display processors: the display-server
// stand-in on a free loopback port with the globals pointed at it, a port
// nobody listens on, and a message-box helper that records its boxes.
#pragma once

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "CapturingOutput.h"
#include "NixMessageBox.h"
#include "PictavoStandIn.h"
#include "RemoteDisplayProcessors.h"
#include "TemporaryHome.h"

namespace RemoteTest {

// A loopback port that was free a moment ago and is closed now.
inline int ClosedPort() {
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    int port = 0;
    if (s >= 0 && bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        getsockname(s, reinterpret_cast<sockaddr*>(&address), &size) == 0)
        port = ntohs(address.sin_port);
    if (s >= 0) close(s);
    return port;
}

// Every box shown while it lives goes to a script that appends its
// arguments ("mode|title|text|" a line) to a file and answers yes.
class RecordedBoxes {
public:
    RecordedBoxes() : m_previous(NixMessageBox::GetHandlerPath()) {
        const std::string script = m_folder.File("MessageBox");
        std::ofstream(script) << "#!/bin/sh\nprintf '%s|' \"$@\" >> '" << m_folder.File("boxes")
                              << "'\necho >> '" << m_folder.File("boxes") << "'\nexit 1\n";
        chmod(script.c_str(), 0755);
        NixMessageBox::SetHandlerPath(script.c_str());
    }
    ~RecordedBoxes() { NixMessageBox::SetHandlerPath(m_previous.c_str()); }
    std::string Text() const { return ZelTest::ReadFile(m_folder.File("boxes")); }

private:
    ZelTest::TemporaryFolder m_folder{"dunmere-boxes"};
    std::string m_previous;
};

// The stand-in, with the processors' globals pointed at it for the test.
class WithServer : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_server.Start());
        UserInterfaceProcessor::gServerPort = m_server.Port();
        UserInterfaceProcessor::gComTimeOut = 5000;
    }
    void TearDown() override {
        UserInterfaceProcessor::gServerPort = 4000;
        UserInterfaceProcessor::gComTimeOut = 5000;
    }

    ZelTest::CaptureTrace m_capture;
    RecordedBoxes m_boxes;
    Pictavo::StandIn m_server;
};

}  // namespace RemoteTest
