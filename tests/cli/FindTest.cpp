// `find` over a studio of simulated boards, a through port and a synthesizer: every service that
// the tool opens sees the same ports, as the services of one host do.
#include "BoardSimulator.h"
#include "ExitCodes.h"
#include "PortChoice.h"
#include "Tool.h"

#include <atomic>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <vector>

namespace quorvane::cli {
namespace {

// What sits behind a port: a board (its index), the through port that hands everything sent to
// it back on its input, or a device that never answers.
constexpr int kThrough = -1;
// Both special values are negative, so any device from 0 up is an index into the studio's boards.
constexpr int kSilent = -2;

// A port's number is its position in the studio's list, for outputs and inputs separately;
// `device` is what ties an output to the input on which its answers arrive.
struct StudioPort {
    std::string name;
    int device;
};

// The ports, boards and open services of one pretended host. A message from the tool goes through
// a service's output to the device behind it; a board answers through its transmitter, and
// `deliver` passes the answer to each service whose open input belongs to that device. The mutex
// guards the list of services and their inputs.
class Studio {
public:
    Studio(std::vector<StudioPort> outputs, std::vector<StudioPort> inputs,
           const std::vector<std::string>& boardVersions)
        : outputs_(std::move(outputs)), inputs_(std::move(inputs)) {
        for (const std::string& version : boardVersions) {
            auto& board = boards_.emplace_back(std::make_unique<sim::BoardSimulator>());
            board->setFirmwareVersionText(version);
            // Boards are numbered in the order of their versions: with {"1.41", "1.39"}, device 0
            // has firmware 1.41 and device 1 has 1.39.
            const int device = static_cast<int>(boards_.size()) - 1;
            board->setTransmitter([this, device](std::span<const std::uint8_t> message) {
                deliver(device, message);
            });
        }
    }
    ~Studio() {
        for (auto& board : boards_) {
            board->setTransmitter({});
        }
    }

    std::unique_ptr<MidiBackend> makeBackend() { return std::make_unique<Service>(*this); }
    // Ports that the tool opened and did not close.
    int portsLeftOpen() const { return portsOpen_.load(); }

    // The number of an input that exists and is listed but fails to open; when empty, no input is
    // refused.
    std::optional<std::size_t> refusedInput;

private:
    // One service as the tool opens it, with at most one output and one input open. It keeps a
    // reference to the studio and is entered in its list, so it must be destroyed before the
    // studio.
    class Service final : public MidiBackend {
    public:
        explicit Service(Studio& studio) : studio_(studio) {
            const std::lock_guard lock(studio_.mutex_);
            studio_.services_.push_back(this);
        }
        // Leaves the list under the mutex, so that `deliver` cannot meet a destroyed service. The
        // count of open ports is not lowered here: a port that the tool forgot to close stays
        // visible in `portsLeftOpen`.
        ~Service() override {
            const std::lock_guard lock(studio_.mutex_);
            std::erase(studio_.services_, this);
        }

        PortListing listOutputPorts() override { return Listing(studio_.outputs_); }
        PortListing listInputPorts() override { return Listing(studio_.inputs_); }
        bool openOutput(std::size_t port) override {
            // Closing first keeps the count right when a service changes ports; it also means that
            // a failed opening leaves no output open.
            closeOutput();
            if (port >= studio_.outputs_.size()) {
                return false;
            }
            output_ = port;
            ++studio_.portsOpen_;
            return true;
        }
        bool openInput(std::size_t port, InputHandler handler) override {
            // Must come before the lock below: closeInput takes the same mutex, which one thread
            // cannot lock twice.
            closeInput();
            if (port >= studio_.inputs_.size() || studio_.refusedInput == port) {
                return false;
            }
            const std::lock_guard lock(studio_.mutex_);
            input_ = port;
            handler_ = std::move(handler);
            ++studio_.portsOpen_;
            return true;
        }
        void closeOutput() override {
            if (output_) {
                output_.reset();
                --studio_.portsOpen_;
            }
        }
        bool closeInput() override {
            // `deliver` holds this mutex while it calls handlers, so once closeInput returns, the
            // old handler is neither running nor called again.
            const std::lock_guard lock(studio_.mutex_);
            if (input_) {
                input_.reset();
                handler_ = {};
                --studio_.portsOpen_;
            }
            return true;
        }
        bool sendSysEx(std::span<const std::uint8_t> message) override {
            if (!output_) {
                return false;
            }
            // A board is handed the message with the mutex free, because its answer comes back
            // through `deliver`, which locks it. For a silent device neither branch applies: the
            // message is dropped, yet sending counts as successful.
            const int device = studio_.outputs_[*output_].device;
            if (device == kThrough) {
                studio_.deliver(kThrough, message);
            } else if (device >= 0) {
                studio_.boards_[static_cast<std::size_t>(device)]->receive(message);
            }
            return true;
        }
        bool isSending() override { return false; }
        bool sendShortMessage(std::span<const std::uint8_t> message) override {
            return sendSysEx(message);
        }
        bool isOutputQueued() override { return false; }

    private:
        friend class Studio;
        static PortListing Listing(const std::vector<StudioPort>& ports) {
            PortListing listing{ports.size(), {}};
            for (const StudioPort& port : ports) {
                listing.names.push_back(port.name);
            }
            return listing;
        }

        Studio& studio_;
        std::optional<std::size_t> output_;
        std::optional<std::size_t> input_; // with `handler_`, guarded by the studio's mutex
        InputHandler handler_;
    };

    // Hands what `device` sends to every input that carries it.
    void deliver(int device, std::span<const std::uint8_t> message) {
        // The lock is held during the handlers, so a handler must not open or close an input, or
        // send to the through port, on this thread: each would lock the mutex again.
        const std::lock_guard lock(mutex_);
        for (Service* service : services_) {
            if (service->input_ && inputs_[*service->input_].device == device) {
                service->handler_(message);
            }
        }
    }

    const std::vector<StudioPort> outputs_;
    const std::vector<StudioPort> inputs_;
    // Atomic because outputs are counted without the mutex.
    std::atomic<int> portsOpen_{0};
    std::mutex mutex_;
    std::vector<Service*> services_;
    // Last: the boards stop sending before anything else goes.
    std::vector<std::unique_ptr<sim::BoardSimulator>> boards_;
};

struct StudioRun {
    int status = -1;
    std::string out;
    std::string err;
};

// Runs the tool once in this process. The program's name is put in front, as in a real argument
// list, and each backend the tool asks for is a new service of the same studio, whichever MIDI API
// it names.
StudioRun RunInStudio(Studio& studio, std::vector<std::string> args) {
    std::ostringstream out;
    std::ostringstream err;
    Console console{out, err};
    args.insert(args.begin(), "quorvane-cli");
    const BackendFactory makeBackend = [&studio](rtmidi::MidiApiChoice) {
        return studio.makeBackend();
    };
    const int status = RunTool(args, makeBackend, console);
    return {status, out.str(), err.str()};
}

TEST(Find, ListsEachBoardWithAHintThatOpensIt) {
    // Two boards crosswise behind differently numbered ports, between a through port and a
    // synthesizer.
    Studio studio(
        {{"Board B Out", 1},
         {"Midi Through", kThrough},
         {"Board A Out", 0},
         {"Synth Out", kSilent}},
        {{"Midi Through", kThrough}, {"Board A In", 0}, {"Synth In", kSilent}, {"Board B In", 1}},
        {"1.41", "1.39"});
    const StudioRun found = RunInStudio(studio, {"find"});
    EXPECT_EQ(found.status, ExitOk) << found.err;
    // Board B is device 1, behind output 0 and input 3, so its hint is `--in 3 --out 0` with
    // firmware 1.39. It comes before board A, whose output is 2 and input 1: the blocks follow the
    // output numbers, not the inputs.
    EXPECT_EQ(found.out, "Input 3: Board B In\nOutput 0: Board B Out\n"
                         "Identity: [QUORVANE FW 1.39]\nFirmware: 1.39\nUse: --in 3 --out 0\n"
                         "\n"
                         "Input 1: Board A In\nOutput 2: Board A Out\n"
                         "Identity: [QUORVANE FW 1.41]\nFirmware: 1.41\nUse: --in 1 --out 2\n");
    EXPECT_EQ(found.err, "");
    EXPECT_EQ(studio.portsLeftOpen(), 0);

    const std::pair<std::vector<std::string>, std::string> hints[] = {
        {{"--in", "3", "--out", "0"}, "Firmware: 1.39\n"},
        {{"--in", "1", "--out", "2"}, "Firmware: 1.41\n"}};
    // Each hint is tried in a run of its own, and the firmware shows that it leads to the right
    // board and not merely to some board.
    for (const auto& [hint, firmware] : hints) {
        std::vector<std::string> args{"identify"};
        args.insert(args.end(), hint.begin(), hint.end());
        const StudioRun identified = RunInStudio(studio, args);
        EXPECT_EQ(identified.status, ExitOk) << identified.err;
        EXPECT_NE(identified.out.find(firmware), std::string::npos) << identified.out;
    }
}

TEST(Find, ClosesEveryPortWhateverIsFound) {
    // `err` need only occur somewhere in the error output; `boards` is the number of hints
    // expected.
    struct Case {
        const char* what;
        std::vector<StudioPort> outputs;
        std::vector<StudioPort> inputs;
        std::optional<std::size_t> refusedInput;
        int status;
        const char* err;
        std::size_t boards;
    };
    // The two boards exist in every case, but in the first two no port leads to them. In the last,
    // input 0 is refused, so board A's answer has no listener, while board B is still found
    // through output 0 and input 1: one hint, a warning and a successful exit.
    const Case cases[] = {
        {"the through port's echo of the request is no board",
         {{"Midi Through", kThrough}, {"Synth Out", kSilent}},
         {{"Midi Through", kThrough}, {"Synth In", kSilent}},
         std::nullopt,
         ExitNoBoard,
         "Quorvane not found (could not read the version number).\n",
         0},
        {"no ports", {}, {{"Midi Through", kThrough}}, std::nullopt, ExitPort, kNoPortsFound, 0},
        {"an input that does not open leaves the other board found",
         {{"Board B Out", 1}, {"Board A Out", 0}},
         {{"Board A In", 0}, {"Board B In", 1}},
         0,
         ExitOk,
         "Input 0 (Board A In) did not open; not listened to.\n",
         1},
    };
    for (const Case& c : cases) {
        Studio studio(c.outputs, c.inputs, {"1.41", "1.39"});
        studio.refusedInput = c.refusedInput;
        const StudioRun run = RunInStudio(studio, {"find"});
        EXPECT_EQ(run.status, c.status) << c.what;
        EXPECT_NE(run.err.find(c.err), std::string::npos) << c.what << ": " << run.err;
        std::size_t boards = 0;
        // Each board found is printed with one "Use: " line, so counting these counts the boards.
        for (std::size_t at = run.out.find("Use: "); at != std::string::npos;
             at = run.out.find("Use: ", at + 1)) {
            ++boards;
        }
        EXPECT_EQ(boards, c.boards) << c.what << ": " << run.out;
        EXPECT_EQ(studio.portsLeftOpen(), 0) << c.what;
    }
}

} // namespace
} // namespace quorvane::cli
