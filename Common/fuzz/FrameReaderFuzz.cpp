// The frame reader of a connection monitor: any bytes from a peer either
// arrive as whole frames of the length their header says, or end the
// connection with OnDisconnected. Never a crash, never a hang.
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "Debug.h"
#include "IpcLibrary.h"

namespace {

class Reader : public IpcLibrary::Worker<IpcLibrary::Connection> {
public:
    ~Reader() override { Quit(); }
    void OnDataArrived(IpcLibrary::Connection& connection, unsigned int length) override {
        if (length > IpcLibrary::MaximumFrameLength()) abort();  // the cap was not applied
        std::string payload(length, '\0');
        if (length && !connection.ReadExactly(&payload[0], length)) throw "cut short";
        frames++;
    }
    void OnDisconnected(IpcLibrary::Connection&) override { ended.Set(); }
    std::atomic<int> frames{0};
    ThreadLibrary::Event ended;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool quiet = (Debug::EnableTrace(false), IpcLibrary::SetMaximumFrameLength(1 << 16), true);
    (void)quiet;
    if (size > 100000) return 0;  // stays inside the socket buffers
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return 0;
    size_t done = 0;
    while (done < size) {
        const ssize_t n = send(pair[0], data + done, size - done, MSG_NOSIGNAL);
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    shutdown(pair[0], SHUT_WR);
    {
        Reader reader;
        reader.SetConnection(new IpcLibrary::Connection(pair[1], "fuzz"), true);
        reader.Run();
        // Every input ends in a disconnection: the peer has closed.
        if (reader.ended.Wait(20000) != 0) {
            fprintf(stderr, "the read loop did not end\n");
            abort();
        }
    }
    close(pair[0]);
    return 0;
}
