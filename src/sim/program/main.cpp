// The board simulator as a program on the host's MIDI service: it opens one virtual input and
// one virtual output port, hands everything that arrives on the input to the simulated board
// and sends the board's replies on the output. Tests and developers talk to it with the editor
// over a real MIDI service (ALSA, or a JACK server when the ALSA sequencer is missing; --api or
// QUORVANE_MIDI_API names one of the two).
//
// Once both ports are open it prints one line on stdout:
//   ready api=<api> in="<port it receives on>" out="<port it sends on>"
// with the names as RtMidi lists them. It runs until SIGINT or SIGTERM (exit status 0) or
// until the JACK server goes away (exit status 1).

#include "BoardSimulator.h"
#include "MidiApiChoice.h"
#include "MidiService.h"
#include "MidiStreamAssembler.h"
#include "PortNames.h"
#include "ProgramVersion.h"

#include <CLI/CLI.hpp>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <fcntl.h>
#include <iostream>
#include <mutex>
#include <optional>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <span>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using quorvane::rtmidi::MidiApiChoice;
using quorvane::rtmidi::MidiService;
using quorvane::sim::BoardConfig;
using quorvane::sim::BoardSimulator;
using quorvane::sim::Faults;

struct Options {
    std::string portName = "Quorvane Board Sim";
    std::string firmware = "1.41";
    bool noWireTime = false;
    long long processingUs = 200;
    long long flashWriteUs = 0;
    Faults faults;
    long long lateMs = 0;
    bool verbose = false;
    std::optional<std::string> api;
};

// How long a reply may wait for room in a stalled JACK server before it is dropped.
constexpr std::chrono::milliseconds kSendStallLimit{500};
// How long the virtual ports may take to show in the service's listings once open.
constexpr std::chrono::milliseconds kListingLimit{2000};
// Names of the virtual ports within their clients.
constexpr const char* kInputPortName = "in";
constexpr const char* kOutputPortName = "out";

// The main loop sleeps on this pipe. Signal handlers, the JACK shutdown callback and the input
// callback (with --verbose) write one byte to wake it; each only sets a flag or queues a line
// before, so nothing else happens in a signal handler or on the realtime thread.
int g_wakeRead = -1;
int g_wakeWrite = -1;
std::atomic<bool> g_stopRequested{false};

void Wake() {
    const char byte = 0;
    // A full pipe already holds a wake-up; the write end is non-blocking.
    [[maybe_unused]] const ssize_t written = write(g_wakeWrite, &byte, 1);
}

extern "C" void OnStopSignal(int) {
    const int savedErrno = errno;
    g_stopRequested.store(true);
    Wake();
    errno = savedErrno;
}

bool SetUpWakePipe() {
    int fds[2];
    if (pipe(fds) != 0) {
        return false;
    }
    g_wakeRead = fds[0];
    g_wakeWrite = fds[1];
    return fcntl(g_wakeRead, F_SETFL, O_NONBLOCK) == 0 &&
           fcntl(g_wakeWrite, F_SETFL, O_NONBLOCK) == 0;
}

// PipeWire's libjack hands a JACK client a note-on of velocity 0 as a note-off of velocity 64
// unless the client asks for the bytes as sent, which is what a board receives. A setting of the
// user's own is kept.
void ReceiveMidiAsSent() {
    setenv("PIPEWIRE_PROPS", "{ jack.fix-midi-events = false }", 0);
}

void InstallSignalHandlers() {
    struct sigaction action {};
    action.sa_handler = &OnStopSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    // A reader of stdout that goes away must not kill the simulator.
    std::signal(SIGPIPE, SIG_IGN);
}

// The board is a device of its own: it answers in its own time, whatever else the host is doing.
// So the simulator's threads (the board's, and the one that prints what arrives) run with
// realtime scheduling where that is permitted, at the lowest priority, below the MIDI service's
// own realtime threads. Called before any thread starts, so that every thread inherits it; with
// ordinary scheduling a busy machine held replies back past the editor's wait.
void AskForRealtimeScheduling() {
    sched_param lowest{};
    lowest.sched_priority = sched_get_priority_min(SCHED_FIFO);
    if (pthread_setschedparam(pthread_self(), SCHED_FIFO, &lowest) != 0) {
        std::cerr << "quorvane-board-sim: no realtime scheduling permitted; on a busy machine "
                     "replies may come late\n";
    }
}

std::string Hex(std::span<const std::uint8_t> bytes) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(bytes.size() * 3);
    for (const std::uint8_t byte : bytes) {
        if (!text.empty()) {
            text += ' ';
        }
        text += kDigits[byte >> 4];
        text += kDigits[byte & 0x0F];
    }
    return text;
}

// Lines for stdout that other threads produce; the main loop prints them.
class PrintQueue {
public:
    void push(std::string line) {
        {
            const std::lock_guard lock(mutex_);
            lines_.push_back(std::move(line));
        }
        Wake();
    }
    void printAll() {
        std::deque<std::string> lines;
        {
            const std::lock_guard lock(mutex_);
            lines.swap(lines_);
        }
        for (const std::string& line : lines) {
            std::cout << line << '\n';
        }
        std::cout << std::flush;
    }

private:
    std::mutex mutex_;
    std::deque<std::string> lines_;
};

// What the input callback needs; lives until the service's objects are gone.
struct InputPath {
    BoardSimulator* board = nullptr;
    PrintQueue* printQueue = nullptr; // null unless verbose
    quorvane::rtmidi::MidiStreamAssembler assembler;
};

void OnInput(double, std::vector<unsigned char>* message, void* context) {
    auto& path = *static_cast<InputPath*>(context);
    if (message == nullptr) {
        return;
    }
    path.assembler.feed(std::span<const std::uint8_t>(message->data(), message->size()),
                        [&](std::span<const std::uint8_t> whole) {
                            path.board->receive(whole);
                            if (path.printQueue != nullptr) {
                                path.printQueue->push("in: " + Hex(whole));
                            }
                        });
}

void ParseOptions(CLI::App& app, Options& options) {
    app.add_option("--port-name", options.portName,
                   "Base of the client names \"<name> In\" and \"<name> Out\", whose ports are "
                   "\"in\" and \"out\"")
        ->capture_default_str();
    app.add_option("--firmware", options.firmware,
                   "Firmware version in the identity reply, four characters")
        ->capture_default_str()
        ->check(
            [](const std::string& text) {
                return text.size() == 4 ? std::string{}
                                        : std::string{"must be four characters, e.g. 1.41"};
            },
            "VERSION");
    app.add_flag("--no-wire-time", options.noWireTime,
                 "Do not model the DIN wire time (320 us per byte)");
    app.add_option("--processing-us", options.processingUs,
                   "Processing time per message before a reply leaves, in microseconds")
        ->capture_default_str()
        ->check(CLI::NonNegativeNumber);
    app.add_option("--flash-write-us", options.flashWriteUs,
                   "Extra time per firmware data message, in microseconds")
        ->capture_default_str()
        ->check(CLI::NonNegativeNumber);
    app.add_flag("--silent", options.faults.silent, "Fault: answer nothing");
    app.add_option("--late-ms", options.lateMs, "Fault: hold every reply back this long")
        ->check(CLI::NonNegativeNumber);
    app.add_flag("--wrong-reply", options.faults.wrongReply,
                 "Fault: corrupt the bytes a reply is judged by");
    app.add_flag("--no-ack", options.faults.noAcknowledgement,
                 "Fault: send acknowledgements without the 0x41");
    app.add_flag("--truncated", options.faults.truncatedReply,
                 "Fault: cut every reply short (no closing F7)");
    app.add_flag("--unrelated-traffic", options.faults.unrelatedTraffic,
                 "Fault: clock, active sensing and a note around each reply");
    app.add_flag("--verbose", options.verbose,
                 "Print every message received (\"in: F0 ...\") and sent (\"out: ...\") in hex");
    app.add_option(std::string("--") + quorvane::rtmidi::kMidiApiOption, options.api,
                   quorvane::rtmidi::kMidiApiHelp)
        ->type_name(quorvane::rtmidi::kMidiApiNames);
}

std::string NoServiceMessage(MidiApiChoice api) {
    switch (api) {
    case MidiApiChoice::Alsa:
        return "the ALSA sequencer is not available";
    case MidiApiChoice::Jack:
        return "no JACK server is available";
    case MidiApiChoice::Automatic:
        break;
    }
    return "neither the ALSA sequencer nor a JACK server is available";
}

int Run(const Options& options, MidiApiChoice api) {
    AskForRealtimeScheduling();
    if (!SetUpWakePipe()) {
        std::cerr << "quorvane-board-sim: cannot create a pipe\n";
        return 1;
    }
    InstallSignalHandlers();
    ReceiveMidiAsSent();

    BoardConfig config;
    config.modelDinWireTime = !options.noWireTime;
    config.processingTime = std::chrono::microseconds{options.processingUs};
    config.flashWriteTime = std::chrono::microseconds{options.flashWriteUs};
    BoardSimulator board(config);
    board.setFirmwareVersionText(options.firmware);
    Faults faults = options.faults;
    faults.lateBy = std::chrono::milliseconds{options.lateMs};
    board.setFaults(faults);

    PrintQueue printQueue;
    InputPath input;
    input.board = &board;
    input.printQueue = options.verbose ? &printQueue : nullptr;
    input.assembler.reserve();

    const quorvane::rtmidi::ClientNames names{
        options.portName + " In", options.portName + " Out", options.portName + " Watch", {}};
    std::optional<MidiService> service = quorvane::rtmidi::OpenMidiService(names, api, &Wake);
    if (!service) {
        std::cerr << "quorvane-board-sim: no MIDI service: " << NoServiceMessage(api) << '\n';
        return 1;
    }

    // The transmitter runs on the simulator's thread. On JACK a reply that finds the server
    // gone or stalled is dropped rather than left spinning in RtMidi.
    quorvane::rtmidi::JackSendBudget budget;
    board.setTransmitter([&](std::span<const std::uint8_t> message) {
        const bool sent =
            quorvane::rtmidi::SendWithinBudget(*service, budget, message, kSendStallLimit);
        if (sent && options.verbose) {
            printQueue.push("out: " + Hex(message));
        }
    });

    service->input->ignoreTypes(false, true, true);
    service->input->setCallback(&OnInput, &input);
    const auto destinationsBefore = quorvane::rtmidi::ListPorts(*service->output).names;
    const auto sourcesBefore = quorvane::rtmidi::ListPorts(*service->input).names;
    const unsigned failuresBefore = service->errors->failures.load();
    try {
        service->input->openVirtualPort(kInputPortName);
        service->output->openVirtualPort(kOutputPortName);
    } catch (const RtMidiError&) {
        // Counted by the error callback.
    }
    const bool opened = service->errors->failures.load() == failuresBefore;
    const auto newPort = [&](quorvane::rtmidi::MidiObject& lister,
                             const std::vector<std::string>& before, const std::string& clientName,
                             const std::string& portName) {
        return opened ? quorvane::rtmidi::OwnNewPort(
                            service->api,
                            quorvane::rtmidi::WaitForNewPorts(lister, before, kListingLimit),
                            clientName, portName)
                      : std::string{};
    };
    const std::string inPort =
        newPort(*service->output, destinationsBefore, names.input, kInputPortName);
    const std::string outPort =
        newPort(*service->input, sourcesBefore, names.output, kOutputPortName);
    int status = 0;
    if (inPort.empty() || outPort.empty()) {
        std::cerr << "quorvane-board-sim: cannot open the virtual ports\n";
        status = 1;
    } else {
        std::cout << "ready api=" << quorvane::rtmidi::ApiName(service->api) << " in=\"" << inPort
                  << "\" out=\"" << outPort << '"' << std::endl;
        for (;;) {
            pollfd wake{g_wakeRead, POLLIN, 0};
            if (poll(&wake, 1, -1) < 0 && errno != EINTR) {
                break;
            }
            char drained[64];
            while (read(g_wakeRead, drained, sizeof drained) > 0) {
            }
            printQueue.printAll();
            if (g_stopRequested.load()) {
                break;
            }
            if (!service->alive()) {
                std::cerr << "quorvane-board-sim: the JACK server has gone away\n";
                status = 1;
                break;
            }
        }
    }

    // Replies stop before the output goes; input stops with the objects, before the board and
    // the assembler that its callback uses.
    board.setTransmitter(nullptr);
    quorvane::rtmidi::CloseMidiService(*service);
    printQueue.printAll();
    return status;
}

} // namespace

int main(int argc, char** argv) {
    CLI::App app{"Simulated board on virtual MIDI ports", "quorvane-board-sim"};
    app.set_version_flag("--version",
                         std::string("quorvane-board-sim ") + quorvane::kProgramVersion,
                         "Print the simulator's version and exit");
    Options options;
    ParseOptions(app, options);
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        return app.exit(error);
    }
    const quorvane::rtmidi::MidiApiRequest api = quorvane::rtmidi::RequestedMidiApi(options.api);
    if (!api.error.empty()) {
        std::cerr << "quorvane-board-sim: " << api.error << '\n';
        return 2;
    }
    return Run(options, api.choice);
}
