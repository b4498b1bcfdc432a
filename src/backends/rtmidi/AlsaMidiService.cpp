/*
 * Builds a MidiService from RtMidi's two ALSA objects and answers from the sequencer's
 * subscriptions whether a connection exists. MakeAlsaMidiService learns each object's client
 * number by listing this thread's clients around its creation, then stores the numbers, the
 * watcher and the two check functions in the service. Those functions turn a listed port name into
 * an address and ask the watcher about it, so they rely on a service completed that way.
 */
#include "AlsaMidiService.h"

#include <algorithm>

namespace quorvane::rtmidi {

namespace {

// The one client in `after` that `before` lacks; -1 when there is not exactly one.
int NewClient(const std::vector<int>& before, const std::vector<int>& after) {
    int found = -1;
    for (const int client : after) {
        if (std::find(before.begin(), before.end(), client) != before.end()) {
            continue;
        }
        // A second newcomer makes the answer ambiguous: {128} to {128, 129} gives 129, but {128}
        // to {128, 129, 130} gives -1.
        if (found != -1) {
            return -1;
        }
        found = client;
    }
    return found;
}

} // namespace

std::optional<MidiService>
MakeAlsaMidiService(std::unique_ptr<AlsaWatcher> watcher,
                    const std::function<std::unique_ptr<MidiInObject>()>& makeInput,
                    const std::function<std::unique_ptr<MidiOutObject>()>& makeOutput) {
    if (!watcher) {
        return std::nullopt;
    }
    MidiService service;
    try {
        // The input's client first, as the program has always registered them.
        const std::vector<int> before = watcher->clientsOfThisThread();
        auto input = makeInput();
        // Ends the input's comparison and starts the output's, so each object must be created
        // between its own two listings.
        const std::vector<int> withInput = watcher->clientsOfThisThread();
        auto output = makeOutput();
        const std::vector<int> withOutput = watcher->clientsOfThisThread();
        if (input->getCurrentApi() != RtMidi::LINUX_ALSA ||
            output->getCurrentApi() != RtMidi::LINUX_ALSA) {
            return std::nullopt;
        }
        service = MakeMidiService(RtMidi::LINUX_ALSA, std::move(input), std::move(output));
        service.alsaInputClient = NewClient(before, withInput);
        service.alsaOutputClient = NewClient(withInput, withOutput);
    } catch (const RtMidiError&) {
        return std::nullopt;
    }
    if (service.alsaInputClient < 0 || service.alsaOutputClient < 0) {
        return std::nullopt;
    }
    service.alsaWatcher = std::move(watcher);
    service.outputReaches = &AlsaOutputReaches;
    service.usesExistingConnection = &AlsaUsesExistingSubscription;
    return service;
}

bool AlsaOutputReaches(MidiService& service, const std::string& target) {
    const std::optional<AlsaAddress> destination = AlsaAddressOfPort(target);
    return destination && service.alsaWatcher->sendsTo(service.alsaOutputClient, *destination);
}

bool AlsaUsesExistingSubscription(MidiService& service, bool input, const std::string& target) {
    const std::optional<AlsaAddress> peer = AlsaAddressOfPort(target);
    if (!peer) {
        return false;
    }
    // An existing subscription is enough for output; only input has a thread to start.
    if (!input) {
        return service.alsaWatcher->sendsTo(service.alsaOutputClient, *peer);
    }
    if (!service.alsaWatcher->receivesFrom(service.alsaInputClient, *peer)) {
        return false;
    }
    // The port exists, so this only starts RtMidi's input thread; the name is not used.
    const unsigned failuresBefore = service.errors->failures.load();
    try {
        service.input->openVirtualPort({});
    } catch (const RtMidiError&) {
        return false;
    }
    // A start that fails without throwing shows only as a raised failure count, so both signs are
    // checked.
    return service.errors->failures.load() == failuresBefore;
}

} // namespace quorvane::rtmidi
