#pragma once

#include "MidiService.h"

#include <functional>
#include <optional>

namespace quorvane::rtmidi {

// The JACK server's part of the MIDI service: RtMidi's two objects together with the watcher
// that reports the server's death and the progress of its graph, and on PipeWire the request
// for short cycles while messages are exchanged.

// RtMidi's objects on the running JACK server, as clients named `names.input` and
// `names.output`, with a watcher named `names.watcher` that is opened first: RtMidi's JACK
// objects complain on stderr when no server runs. On PipeWire the clients open without locking
// the graph's cycle, and `names.cycles`, unless empty, names the client that asks for short
// cycles while messages are exchanged. Empty when no server answers. `onShutdown` is handed to the
// watcher.
std::optional<MidiService> OpenJackMidiService(const ClientNames& names,
                                               std::function<void()> onShutdown);

} // namespace quorvane::rtmidi
