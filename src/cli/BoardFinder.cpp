#include "BoardFinder.h"

#include "MonitoredBackend.h"
#include "link/Identity.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <thread>
#include <utility>

namespace quorvane::cli {

namespace {

using Clock = std::chrono::steady_clock;

// The identity replies heard on the inputs, taken on the services' threads.
class ReplyCollector {
public:
    void take(std::size_t input, std::span<const std::uint8_t> message) {
        std::optional<BoardIdentity> identity = IdentityFromReply(message);
        if (!identity) {
            return;
        }
        const std::lock_guard lock(mutex_);
        heard_.push_back({input, 0, std::move(*identity)});
    }

    // What was heard since the last call.
    std::vector<FoundBoard> takeAll() {
        const std::lock_guard lock(mutex_);
        return std::exchange(heard_, {});
    }

private:
    std::mutex mutex_;
    std::vector<FoundBoard> heard_;
};

// One MIDI service, watched by the traffic log when there is one, which closes what it opened
// when it goes.
class Service {
public:
    Service(const BackendFactory& makeBackend, const SessionOptions& options, Console& console,
            const LinkTiming& timing, Clock::time_point logStart)
        : timing_(timing), backend_(makeBackend(options.api)),
          monitor_(*backend_, options.verbose ? &console.err : nullptr, logStart) {}
    ~Service() {
        closeOutput();
        closeInput();
    }
    Service(const Service&) = delete;
    Service& operator=(const Service&) = delete;

    MidiBackend& backend() { return monitor_; }
    void flushLog() { monitor_.flushLog(); }

    bool openInput(std::size_t port, MidiBackend::InputHandler handler) {
        inputOpen_ = monitor_.openInput(port, std::move(handler));
        return inputOpen_;
    }
    bool openOutput(std::size_t port) {
        outputOpen_ = monitor_.openOutput(port);
        return outputOpen_;
    }

    // Both wait, within the link's limit, as the link does when it closes: until what was sent
    // has left the service, and until the input lets itself be closed.
    void closeOutput() {
        if (!outputOpen_) {
            return;
        }
        const auto giveUpAt = Clock::now() + timing_.closeLimit;
        while (monitor_.isOutputQueued() && Clock::now() < giveUpAt) {
            std::this_thread::sleep_for(timing_.poll);
        }
        monitor_.closeOutput();
        outputOpen_ = false;
    }
    void closeInput() {
        if (!inputOpen_) {
            return;
        }
        const auto giveUpAt = Clock::now() + timing_.closeLimit;
        while (!monitor_.closeInput() && Clock::now() < giveUpAt) {
            std::this_thread::sleep_for(timing_.poll);
        }
        inputOpen_ = false;
    }

private:
    const LinkTiming& timing_;
    std::unique_ptr<MidiBackend> backend_;
    MonitoredBackend monitor_;
    bool inputOpen_ = false;
    bool outputOpen_ = false;
};

// How many ports of a direction the port table lists.
std::size_t Listed(std::uint32_t count) {
    return std::min<std::size_t>(count, kPortTableEntries);
}

std::string Describe(const char* direction, std::size_t port, const MidiPortEntry& entry) {
    return std::string(direction) + " " + std::to_string(port) + " (" + entry.Name + ")";
}

// Whether a service's own listing names input `port` as the table does: each service opens a
// port by the number its last listing gave it.
bool ListsInputAs(MidiBackend& backend, std::size_t port, const MidiPortEntry& entry) {
    const PortListing listing = backend.listInputPorts();
    return port < listing.count && port < listing.names.size() &&
           listing.names[port].substr(0, kPortNameMaxLength) == entry.Name;
}

// The link's wait for the answer to the identity request: its settling time, then until the
// request has left the wire.
void WaitForIdentityReplies(MidiBackend& backend, const LinkTiming& timing,
                            Clock::time_point sentAt) {
    std::this_thread::sleep_for(timing.identityWait);
    const auto leftNoEarlierThan =
        sentAt + timing.byteTime * static_cast<long long>(kUniversalIdentityRequest.size());
    const auto giveUpAt = leftNoEarlierThan + timing.sendLimit;
    while ((backend.isSending() || Clock::now() < leftNoEarlierThan) && Clock::now() < giveUpAt) {
        std::this_thread::sleep_for(timing.poll);
    }
}

} // namespace

BoardSearch FindBoards(const BackendFactory& makeBackend, const SessionOptions& options,
                       Console& console, const LinkTiming& timing) {
    BoardSearch search;
    // Before the services: their inputs hand replies to it until they are closed.
    ReplyCollector collector;
    std::vector<std::unique_ptr<Service>> services;
    const auto logStart = Clock::now();
    services.push_back(std::make_unique<Service>(makeBackend, options, console, timing, logStart));
    Service& sender = *services.front();
    {
        const DeviceSettings settings;
        MidiLink lister(sender.backend(), settings.MidiChannel, timing);
        lister.EnumerateMidiPorts();
        search.ports = lister.MidiPortTable;
    }
    if (!HasPorts(search.ports)) {
        return search;
    }

    for (std::size_t input = 0; input < Listed(search.ports.InputCount); ++input) {
        const MidiPortEntry& entry = search.ports.Inputs[input];
        if (input > 0) {
            services.push_back(
                std::make_unique<Service>(makeBackend, options, console, timing, logStart));
            if (!ListsInputAs(services.back()->backend(), input, entry)) {
                search.problems.push_back(Describe("Input", input, entry) +
                                          " changed while searching; not listened to.");
                continue;
            }
        }
        const auto hear = [&collector, input](std::span<const std::uint8_t> message) {
            collector.take(input, message);
        };
        if (!services.back()->openInput(input, hear)) {
            search.problems.push_back(Describe("Input", input, entry) +
                                      " did not open; not listened to.");
        }
    }

    for (std::size_t output = 0; output < Listed(search.ports.OutputCount); ++output) {
        const MidiPortEntry& entry = search.ports.Outputs[output];
        if (!sender.openOutput(output)) {
            search.problems.push_back(Describe("Output", output, entry) +
                                      " did not open; not asked.");
            continue;
        }
        // Anything heard before the request does not answer it.
        collector.takeAll();
        const auto sentAt = Clock::now();
        if (sender.backend().sendSysEx(kUniversalIdentityRequest)) {
            WaitForIdentityReplies(sender.backend(), timing, sentAt);
        } else {
            search.problems.push_back(Describe("Output", output, entry) +
                                      " refused the identity request.");
        }
        std::vector<FoundBoard> heard = collector.takeAll();
        sender.closeOutput();
        // One board per input: a second reply on the same input adds nothing.
        std::stable_sort(heard.begin(), heard.end(), [](const FoundBoard& a, const FoundBoard& b) {
            return a.input < b.input;
        });
        heard.erase(std::unique(heard.begin(), heard.end(),
                                [](const FoundBoard& a, const FoundBoard& b) {
                                    return a.input == b.input;
                                }),
                    heard.end());
        for (FoundBoard& board : heard) {
            board.output = output;
            search.boards.push_back(std::move(board));
        }
        for (const auto& service : services) {
            service->flushLog();
        }
    }
    return search;
}

} // namespace quorvane::cli
