// A through port as a program of its own: a JACK client that sends every message arriving at its
// port "in" straight out of its port "out", as ALSA's "Midi Through" port, a loopback cable or an
// interface's soft-thru does. The tests start it as another program, as such a port is: two JACK
// clients of one process would share what a sanitizer sees of their realtime threads.
//
//   quorvane-through-client [--beside BOARD_IN BOARD_OUT]
//
// With --beside it also sits beside a board's ports as an interface's soft-thru does (see
// ThroughClient::connectBeside). It prints `ready in="..." out="..."` once its connections carry
// messages, then `passed N` each time the count of messages sent back changes, and runs until
// SIGINT or SIGTERM (exit status 0). Exit status 1: the client or its connections failed.

#include "ThroughClient.h"

#include <chrono>
#include <csignal>
#include <cstring>
#include <iostream>
#include <thread>

namespace {

volatile std::sig_atomic_t stopRequested = 0;

void RequestStop(int) {
    stopRequested = 1;
}

} // namespace

int main(int argc, char** argv) {
    struct sigaction action {};
    action.sa_handler = RequestStop;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);

    quorvane::e2e::ThroughClient through;
    if (!through.running()) {
        std::cerr << "through client: cannot open a JACK client\n";
        return 1;
    }
    if (argc == 4 && std::strcmp(argv[1], "--beside") == 0) {
        if (!through.connectBeside(argv[2], argv[3])) {
            std::cerr << "through client: cannot connect beside " << argv[2] << " and " << argv[3]
                      << "\n";
            return 1;
        }
    } else if (argc != 1) {
        std::cerr << "usage: quorvane-through-client [--beside BOARD_IN BOARD_OUT]\n";
        return 1;
    }
    std::cout << "ready in=\"" << through.in() << "\" out=\"" << through.out() << "\"" << std::endl;

    std::size_t reported = 0;
    while (stopRequested == 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds{1});
        if (const std::size_t passed = through.passed(); passed != reported) {
            reported = passed;
            std::cout << "passed " << passed << std::endl;
        }
    }
    return 0;
}
