#include "MidiService.h"

#include "IgnoredByThreadSanitizer.h"

#if defined(_WIN32)
#include "WinMmMidiService.h"
#endif
#if QUORVANE_WITH_ALSA
#include "AlsaMidiService.h"
#endif
#if QUORVANE_WITH_JACK
#include "JackMidiService.h"
#endif

#include <algorithm>
#include <chrono>
#include <thread>

#if defined(__linux__)
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>
#endif

namespace quorvane::rtmidi {

namespace {

// RtMidi's JACK output waits up to one second in `closePort` for its process callback, but the
// callback may still be finishing a cycle with the port and ring buffer that the destructor
// frees. Destroying sooner than this after closing crashed about one exit in a hundred.
constexpr std::chrono::milliseconds kSettleAfterClose{25};

// How often a listing is taken again while waiting for it to change.
constexpr std::chrono::milliseconds kListingPoll{1};

void RecordError(RtMidiError::Type type, const std::string&, void* errors) {
    auto& record = *static_cast<RtMidiErrors*>(errors);
    if (type == RtMidiError::WARNING || type == RtMidiError::DEBUG_WARNING) {
        record.warnings.fetch_add(1, std::memory_order_relaxed);
    } else {
        record.failures.fetch_add(1, std::memory_order_relaxed);
    }
}

#if defined(__linux__)
// Points the process's stderr at /dev/null for its lifetime. PipeWire's libjack writes some
// complaints straight to stderr instead of through jack_set_error_function, which the service
// uses to drop libjack's messages.
class StderrHeldOff {
public:
    StderrHeldOff() : saved_(fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0)) {
        const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (saved_ >= 0 && null >= 0) {
            std::fflush(stderr);
            dup2(null, STDERR_FILENO);
        }
        if (null >= 0) {
            close(null);
        }
    }
    ~StderrHeldOff() {
        if (saved_ >= 0) {
            dup2(saved_, STDERR_FILENO);
            close(saved_);
        }
    }
    StderrHeldOff(const StderrHeldOff&) = delete;
    StderrHeldOff& operator=(const StderrHeldOff&) = delete;

private:
    int saved_;
};
#endif

} // namespace

std::optional<MidiService> OpenRtMidiService(RtMidi::Api api, const ClientNames& names) {
    MidiService service;
    try {
        // The input's client first, as the program has always registered them.
        auto input = MakeRtMidiIn(api, names.input);
        auto output = MakeRtMidiOut(api, names.output);
        service = MakeMidiService(api, std::move(input), std::move(output));
    } catch (const RtMidiError&) {
        return std::nullopt;
    }
    if (service.input->getCurrentApi() != api || service.output->getCurrentApi() != api) {
        return std::nullopt;
    }
    return service;
}

MidiService MakeMidiService(RtMidi::Api api, std::unique_ptr<MidiInObject> input,
                            std::unique_ptr<MidiOutObject> output) {
    MidiService service;
    service.api = api;
    service.errors = std::make_unique<RtMidiErrors>();
    service.input = std::move(input);
    service.input->setErrorCallback(&RecordError, service.errors.get());
    service.output = std::move(output);
    service.output->setErrorCallback(&RecordError, service.errors.get());
    return service;
}

bool SendMessage(MidiOutObject& output, const RtMidiErrors& errors, const unsigned char* bytes,
                 std::size_t size) {
    const unsigned failuresBefore = errors.failures.load();
    const unsigned warningsBefore = errors.warnings.load();
    try {
        [[maybe_unused]] const IgnoredByThreadSanitizer ignored;
        output.sendMessage(bytes, size);
    } catch (const RtMidiError&) {
        return false;
    }
    return errors.failures.load() == failuresBefore && errors.warnings.load() == warningsBefore;
}

bool SendWithinBudget(MidiService& service, JackSendBudget& budget,
                      std::span<const std::uint8_t> message, std::chrono::milliseconds stallLimit) {
    if (service.watcher && !budget.reserve(message.size(), *service.watcher, stallLimit)) {
        return false;
    }
    const bool sent = SendMessage(*service.output, *service.errors, message.data(), message.size());
    if (service.watcher) {
        budget.commit(message.size(), *service.watcher);
    }
    return sent;
}

std::optional<MidiService> OpenMidiService([[maybe_unused]] const ClientNames& names,
                                           [[maybe_unused]] MidiApiChoice choice,
                                           [[maybe_unused]] std::function<void()> onJackShutdown) {
    // The services that this build has, in the order of preference.
#if defined(_WIN32)
    if (choice == MidiApiChoice::Automatic) {
        return OpenWinMmMidiService(names);
    }
#elif defined(__APPLE__)
    if (choice == MidiApiChoice::Automatic) {
        return OpenRtMidiService(RtMidi::MACOSX_CORE, names);
    }
#else
#if QUORVANE_WITH_ALSA
    if (choice != MidiApiChoice::Jack) {
        if (auto service = OpenAlsaMidiService(names)) {
            return service;
        }
    }
#endif
#if QUORVANE_WITH_JACK
    if (choice != MidiApiChoice::Alsa) {
        return OpenJackMidiService(names, std::move(onJackShutdown));
    }
#endif
#endif
    return std::nullopt;
}

void ClosePort(MidiObject& object, [[maybe_unused]] RtMidi::Api api) {
#if defined(__linux__)
    // While RtMidi unregisters a JACK port, its process callback may still run with the port
    // that PipeWire's libjack has already invalidated, which then writes "'mb != NULL' failed"
    // for each such cycle; the callback does nothing else with the port by then.
    std::optional<StderrHeldOff> quiet;
    if (api == RtMidi::UNIX_JACK) {
        quiet.emplace();
    }
#endif
    try {
        object.closePort();
    } catch (const RtMidiError&) {
        // Reported through the error callback; the port is given up either way.
    }
}

void CloseMidiService(MidiService& service) {
    const bool hadObjects = service.input || service.output;
    if (service.output) {
        ClosePort(*service.output, service.api);
    }
    if (service.input) {
        ClosePort(*service.input, service.api);
    }
    if (hadObjects) {
        std::this_thread::sleep_for(kSettleAfterClose);
    }
    service.cycleRequest.reset();
    service.output.reset();
    service.input.reset();
    service.watcher.reset();
    service.alsaWatcher.reset();
    service.errors.reset();
}

std::string ApiName(RtMidi::Api api) {
    return RtMidi::getApiName(api);
}

PortListing ListPorts(MidiObject& object) {
    PortListing ports;
    try {
        const unsigned count = object.getPortCount();
        ports.count = count;
        for (unsigned i = 0; i < count; ++i) {
            std::string name = object.getPortName(i);
            if (name.empty()) {
                break;
            }
            ports.names.push_back(std::move(name));
        }
    } catch (const RtMidiError&) {
        // Errors go to the error callback; the ports named so far are what there is.
    }
    return ports;
}

std::vector<std::string> WaitForNewPorts(MidiObject& object, const std::vector<std::string>& before,
                                         std::chrono::milliseconds limit) {
    const auto giveUpAt = std::chrono::steady_clock::now() + limit;
    for (;;) {
        std::vector<std::string> added;
        for (std::string& name : ListPorts(object).names) {
            if (std::find(before.begin(), before.end(), name) == before.end()) {
                added.push_back(std::move(name));
            }
        }
        if (!added.empty() || std::chrono::steady_clock::now() >= giveUpAt) {
            return added;
        }
        std::this_thread::sleep_for(kListingPoll);
    }
}

} // namespace quorvane::rtmidi
