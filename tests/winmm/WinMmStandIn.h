#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

// A stand-in for the WinMM MIDI functions, which the Windows tests link instead of the system's
// winmm (Wine has no MIDI devices here). It models what the link relies on: numbered devices
// with names of at most 31 characters, one program per device (a second opening is refused
// with MMSYSERR_ALLOCATED), callbacks on a thread of the stand-in's own, long-message headers
// and their flags (MHDR_PREPARED, MHDR_INQUEUE, MHDR_DONE), MIDIERR_STILLPLAYING for a header
// still in use, and devices that go away. What an output device sends goes to a receiver set
// here; what reaches an input device's wire is delivered to the program that opened it.
namespace quorvane::test::winmm {

enum class Direction { Input, Output };

using Receiver = std::function<void(std::span<const std::uint8_t> message)>;

// Replaces every device: none may be open. Names are UTF-8; WinMM keeps 31 characters of each.
void SetDevices(const std::vector<std::string>& inputs, const std::vector<std::string>& outputs);

// Where the messages that output device `name` sends go (empty: nowhere). Called on the thread
// that sends, one whole message at a time.
void SetReceiver(const std::string& name, Receiver receiver);

// A message that arrives on input device `name`'s wire. The program that has it open and
// started gets it through its callback, on the stand-in's thread: a short message as MIM_DATA,
// a SysEx message as MIM_LONGDATA in the buffers the program added, as many as it takes.
// Arriving at a device that is not started, it is lost, as on a real port.
void Deliver(const std::string& name, std::vector<std::uint8_t> message);

// Whether another program holds the device: opening it is refused with MMSYSERR_ALLOCATED.
void HoldElsewhere(Direction direction, const std::string& name, bool held);

// The device goes away, as an unplugged interface does: it leaves the numbering (the devices
// after it move down) and every call on a handle to it fails with MMSYSERR_NODRIVER.
void Unplug(Direction direction, const std::string& name);

// How long an output device takes per byte of a long message before it marks the header done.
void SetOutputByteTime(std::chrono::microseconds byteTime);

// What the stand-in saw that a program should never cause.
struct Mishaps {
    std::size_t lostSysExBytes = 0; // arrived while the program had added no buffer
    std::size_t stillPlaying = 0;   // MIDIERR_STILLPLAYING answers (expected while sending)
};
Mishaps SeenMishaps();

// Waits until every message delivered so far has been handed to the program or lost.
void WaitForDeliveries();

} // namespace quorvane::test::winmm
