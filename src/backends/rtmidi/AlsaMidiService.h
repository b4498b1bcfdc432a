#pragma once

#include "AlsaWatcher.h"
#include "MidiService.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace quorvane::rtmidi {

// The ALSA sequencer's part of the MIDI service: RtMidi's two objects together with the watcher
// that knows their clients and their subscriptions, which RtMidi does not tell.

// Creates the input object, then the output object, on the thread that opened `watcher`, and
// knows each one's client as the client of this thread that appeared with it. No port is made
// for that, so no port ever shows under a name other than its own. Empty when an object cannot
// be created or its client cannot be told.
std::optional<MidiService>
MakeAlsaMidiService(std::unique_ptr<AlsaWatcher> watcher,
                    const std::function<std::unique_ptr<MidiInObject>()>& makeInput,
                    const std::function<std::unique_ptr<MidiOutObject>()>& makeOutput);

// RtMidi's objects on the sequencer, as clients named `names.input` and `names.output`, with a
// watcher named `names.watcher`. Empty when the sequencer cannot be opened.
std::optional<MidiService> OpenAlsaMidiService(const ClientNames& names);

// Whether the service's output object is subscribed to send to the port listed as `target`
// (RtMidi's full name). RtMidi sends to whatever subscriptions its port has, and says nothing
// when there are none: a device that went away, also one that came back at the same address,
// and a connection that a patchbay removed leave it sending to no one.
bool AlsaOutputReaches(MidiService& service, const std::string& target);

// Called after RtMidi failed to connect the object of direction `input` to the port listed as
// `target`. RtMidi's object keeps its port until it goes, so a patchbay may have connected that
// port already, and RtMidi's request for the same subscription then fails. That subscription is
// the one asked for: true when it exists and the object is ready to use it (RtMidi's input
// still has to start its thread, which opening its port as a virtual one does).
bool AlsaUsesExistingSubscription(MidiService& service, bool input, const std::string& target);

} // namespace quorvane::rtmidi
