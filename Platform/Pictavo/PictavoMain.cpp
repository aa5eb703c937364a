// The display-server stand-in as a program, for manual runs: serves both
// display interfaces on 127.0.0.1 (port 4000 unless named) until interrupted.
#include <csignal>
#include <cstdio>
#include <cstdlib>

#include <pthread.h>

#include "PictavoStandIn.h"

int main(int argc, char** argv) {
    int port = 4000;
    if (argc > 1) {
        char* end = nullptr;
        const long value = strtol(argv[1], &end, 10);
        if (!end || *end || value <= 0 || value > 65535) {
            fprintf(stderr, "usage: %s [port]\n", argv[0]);
            return 2;
        }
        port = static_cast<int>(value);
    }
    // The signals are taken by sigwait below, never by a handler.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    Pictavo::StandIn server(port);
    if (!server.Start()) {
        fprintf(stderr, "Pictavo stand-in: cannot listen on 127.0.0.1:%d\n", port);
        return 1;
    }
    printf("Pictavo stand-in serving on 127.0.0.1:%d (no window); Ctrl-C ends it\n", server.Port());
    fflush(stdout);
    int received = 0;
    sigwait(&signals, &received);
    server.Stop();
    const size_t calls = server.Calls().size();
    printf("Pictavo stand-in: %zu calls answered\n", calls);
    return 0;
}
