// A Calculator server in a process of its own under a lowered descriptor
// limit, so that a test can run a server short of descriptors without
// lowering its own: "RpcServerWithFewDescriptors N" sets the soft
// RLIMIT_NOFILE to N, serves on an ephemeral loopback port, writes
// "port P" on standard output (its traces follow there) and serves until
// SIGTERM or SIGINT; then it stops the server and exits 0.
#include <sys/resource.h>

#include <pthread.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "RpcCalculator.h"
#include "RpcLibrary.h"

int main(int argc, char** argv) {
    char* end = nullptr;
    const long limit = argc == 2 ? strtol(argv[1], &end, 10) : 0;
    if (!end || *end || limit < 16) {
        fprintf(stderr, "usage: %s descriptor-limit (16 or more)\n", argv[0]);
        return 2;
    }
    rlimit descriptors{};
    getrlimit(RLIMIT_NOFILE, &descriptors);
    descriptors.rlim_cur = static_cast<rlim_t>(limit);
    if (setrlimit(RLIMIT_NOFILE, &descriptors) != 0) {
        perror("setrlimit");
        return 1;
    }
    // The signals are taken by sigwait below, never by a handler; threads
    // started from here on inherit the mask.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    int status = 0;
    {
        RpcLibrary::Server server(0);
        server.RegisterService(new RpcLibrary::Service(new ZelTest::Calculator), true);
        if (!server.Run()) return 1;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (server.BoundPort() == 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        if (server.BoundPort() == 0) {
            fprintf(stderr, "cannot listen\n");
            status = 1;
        } else {
            printf("port %d\n", server.BoundPort());
            fflush(stdout);
            int received = 0;
            sigwait(&signals, &received);
        }
    }
    return status;
}
