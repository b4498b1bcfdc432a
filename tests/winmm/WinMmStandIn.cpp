/*
 * Implements the winmm MIDI functions over devices held in memory. The exported functions at the
 * end work on one shared model under its mutex. The model's driver thread plays the system's part:
 * it fills input buffers, ends long output messages when their time has come and calls the
 * program's callback. Tests set up devices, deliver input and read the mishap counts through the
 * functions of the winmm namespace. Callbacks and receivers run with the lock released, so they
 * may call back into these functions.
 */
#include "WinMmStandIn.h"

// The WinMM functions are defined here, not imported from winmm.dll.
#define _WINMM_
// clang-format off
#include <windows.h>
#include <mmsystem.h>
// clang-format on

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace quorvane::test::winmm {

namespace {

using Clock = std::chrono::steady_clock;
using Bytes = std::vector<std::uint8_t>;

// One device of either direction. It is held by shared pointers, so an open handle or a callback
// under way keeps it alive after SetDevices or Unplug has taken it off its list.
struct Device {
    std::wstring name;
    // Cleared by Unplug and not set again; calls that go through Check then give
    // MMSYSERR_NODRIVER.
    bool present = true;
    // Another program has the device, whereas `open` means this one has. Either makes Open answer
    // MMSYSERR_ALLOCATED.
    bool heldElsewhere = false;
    bool open = false;
    DWORD_PTR callback = 0;
    DWORD_PTR instance = 0;
    // Input
    bool started = false;
    // Zero point of the millisecond timestamps passed along with input.
    Clock::time_point startedAt{};
    // Headers owned by the program, lent from midiInAddBuffer until they are handed back; they are
    // filled in the order they were added.
    std::deque<MIDIHDR*> buffers;
    std::deque<Bytes> arriving;
    std::size_t arrivingOffset = 0; // of the SysEx message being handed over in parts
    // Output
    Receiver receiver;
    struct Playing {
        MIDIHDR* header;
        // The time of sending plus byteTime_ for each byte of the message.
        Clock::time_point done;
    };
    std::deque<Playing> playing;
};
using DevicePtr = std::shared_ptr<Device>;

// What Call needs once the lock is released, with its own hold on the device.
struct Callback {
    DevicePtr device;
    UINT message;
    DWORD_PTR param1;
    DWORD_PTR param2;
};

std::wstring Widened(const std::string& utf8) {
    // The -1 makes the length count the terminating null: "Twin" gives 5 and the string gets 4
    // characters. A failed conversion gives 0, which std::max turns into an empty name instead of
    // a huge size.
    const int length = MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(std::max(length, 1)) - 1, L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, wide.data(), length);
    // MAXPNAMELEN is 32 with the null, so 31 characters stay. named() shortens its argument the
    // same way, so a test can look a device up by its full, longer name.
    return wide.substr(0, MAXPNAMELEN - 1);
}

// The bytes of a channel or system message with status byte `status`.
std::size_t ShortMessageLength(std::uint8_t status) {
    // Notes, key pressure and control changes (80 to BF) carry two data bytes, program change and
    // channel pressure (C0 to DF) one, and pitch bend (E0 to EF) two again. A status below 80 must
    // be ruled out by the caller.
    if (status < 0xC0) {
        return 3;
    }
    if (status < 0xE0) {
        return 2;
    }
    if (status < 0xF0 || status == 0xF2) {
        return 3;
    }
    if (status == 0xF1 || status == 0xF3) {
        return 2;
    }
    // What is left is a status byte alone, such as the timing clock, F8.
    return 1;
}

// The state that all the functions share. Its fields are open to them because they take mutex_
// themselves; list(), named() and byHandle() expect it to be held already.
class StandIn {
public:
    StandIn() : driver_([this] { run(); }) {}
    ~StandIn() {
        {
            const std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        driver_.join();
    }

    std::mutex mutex_;
    // Wakes the driver thread when there may be work: input, a buffer, a long message or the end.
    std::condition_variable wake_;
    std::condition_variable settled_;
    std::vector<DevicePtr> inputs_;
    std::vector<DevicePtr> outputs_;
    std::map<void*, DevicePtr> handles_;
    // Counts up without reuse, so a closed handle is not mistaken for a newer one, and starts
    // above zero, so no handle is null.
    std::uintptr_t nextHandle_ = 0x100;
    std::chrono::microseconds byteTime_{0};
    Mishaps mishaps_;
    // Set by Deliver and cleared once the driver thread finds nothing more to do;
    // WaitForDeliveries waits for that.
    bool delivering_ = false;
    bool stopping_ = false;

    std::vector<DevicePtr>& list(Direction direction) {
        return direction == Direction::Input ? inputs_ : outputs_;
    }
    DevicePtr named(Direction direction, const std::string& name) {
        const std::wstring wide = Widened(name);
        for (const DevicePtr& device : list(direction)) {
            if (device->name == wide) {
                return device;
            }
        }
        return nullptr;
    }
    DevicePtr byHandle(void* handle) {
        const auto found = handles_.find(handle);
        return found == handles_.end() ? nullptr : found->second;
    }

    // Calls the program's function outside the lock, as a driver's thread does.
    static void Call(void* handle, const Callback& call) {
        // The device was opened with CALLBACK_NULL.
        if (call.device->callback == 0) {
            return;
        }
        const auto function =
            reinterpret_cast<void(CALLBACK*)(void*, UINT, DWORD_PTR, DWORD_PTR, DWORD_PTR)>(
                call.device->callback);
        function(handle, call.message, call.device->instance, call.param1, call.param2);
    }

private:
    void run() {
        std::unique_lock lock(mutex_);
        while (!stopping_) {
            std::optional<Clock::time_point> next;
            // Does one step and then looks again from the start, since both helpers release the
            // lock during a callback and the queues may have changed. Input goes first: a finished
            // output message waits while there is input to hand over.
            if (deliverOne(lock) || completeOne(lock, next)) {
                continue;
            }
            // No input can be handed over now, though output may still be playing. The lock is
            // held from this finding to the wait, so a notification cannot slip in between.
            delivering_ = false;
            settled_.notify_all();
            // With a message still playing, the thread sleeps until the earliest end; without one,
            // it sleeps until it is notified.
            if (next) {
                wake_.wait_until(lock, *next);
            } else {
                wake_.wait(lock);
            }
        }
    }

    void* handleOf(const DevicePtr& device) {
        for (const auto& [handle, owner] : handles_) {
            if (owner == device) {
                return handle;
            }
        }
        return nullptr;
    }

    // Hands the next arriving message, or the next part of it, to a started input.
    bool deliverOne(std::unique_lock<std::mutex>& lock) {
        for (const DevicePtr& device : inputs_) {
            // Messages for a stopped input stay queued.
            if (device->arriving.empty() || !device->started) {
                continue;
            }
            delivering_ = true;
            Bytes& message = device->arriving.front();
            void* handle = handleOf(device);
            const auto ms =
                static_cast<DWORD_PTR>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                           Clock::now() - device->startedAt)
                                           .count());
            if (message.front() != 0xF0) {
                DWORD packed = 0;
                // Packs the status into the lowest byte, as MIM_DATA expects: 90 3C 64 becomes
                // 0x643C90. Bytes after the third are left out.
                for (std::size_t i = 0; i < message.size() && i < 3; ++i) {
                    packed |= static_cast<DWORD>(message[i]) << (8 * i);
                }
                device->arriving.pop_front();
                lock.unlock();
                Call(handle, {device, MIM_DATA, packed, ms});
                lock.lock();
                // Returns instead of going on with the loop, as inputs_ may have changed while the
                // lock was released.
                return true;
            }
            if (device->buffers.empty()) {
                // No buffer to take it: the driver has nowhere to put the bytes.
                mishaps_.lostSysExBytes += message.size() - device->arrivingOffset;
                device->arriving.pop_front();
                device->arrivingOffset = 0;
                return true;
            }
            MIDIHDR* header = device->buffers.front();
            device->buffers.pop_front();
            // A message of 3000 bytes and buffers of 1024 take three rounds, with parts of 1024,
            // 1024 and 952 bytes. The message leaves the queue after the last one, and the offset
            // goes back to 0 for the next message.
            const std::size_t part = std::min<std::size_t>(header->dwBufferLength,
                                                           message.size() - device->arrivingOffset);
            std::memcpy(header->lpData, message.data() + device->arrivingOffset, part);
            header->dwBytesRecorded = static_cast<DWORD>(part);
            // Done before the callback, so that the program can queue the same header again from
            // inside it; midiInAddBuffer refuses a header still marked as queued.
            header->dwFlags = (header->dwFlags & ~MHDR_INQUEUE) | MHDR_DONE;
            device->arrivingOffset += part;
            if (device->arrivingOffset == message.size()) {
                device->arriving.pop_front();
                device->arrivingOffset = 0;
            }
            lock.unlock();
            Call(handle, {device, MIM_LONGDATA, reinterpret_cast<DWORD_PTR>(header), ms});
            lock.lock();
            return true;
        }
        return false;
    }

    // Marks the first long message whose time has come as done.
    bool completeOne(std::unique_lock<std::mutex>& lock, std::optional<Clock::time_point>& next) {
        const auto now = Clock::now();
        for (const DevicePtr& device : outputs_) {
            if (device->playing.empty()) {
                continue;
            }
            // Only the front message of a device is looked at, so its messages end in the order
            // they were sent. It is copied because the entry is popped before the callback needs
            // it.
            const Device::Playing playing = device->playing.front();
            if (playing.done > now) {
                // Keeps the earliest end over all outputs: with one due in 5 ms and another in 12,
                // the thread sleeps for 5.
                next = next ? std::min(*next, playing.done) : playing.done;
                continue;
            }
            device->playing.pop_front();
            playing.header->dwFlags = (playing.header->dwFlags & ~MHDR_INQUEUE) | MHDR_DONE;
            void* handle = handleOf(device);
            lock.unlock();
            Call(handle, {device, MOM_DONE, reinterpret_cast<DWORD_PTR>(playing.header), 0});
            lock.lock();
            return true;
        }
        return false;
    }

    std::thread driver_;
};

// Built at the first call, together with its driver thread, which the destructor joins when the
// program ends.
StandIn& Model() {
    static StandIn model;
    return model;
}

template <typename Caps>
MMRESULT Capabilities(Direction direction, UINT_PTR id, Caps* caps, UINT size) {
    auto& model = Model();
    const std::lock_guard lock(model.mutex_);
    const auto& devices = model.list(direction);
    if (id >= devices.size()) {
        return MMSYSERR_BADDEVICEID;
    }
    if (caps == nullptr) {
        return MMSYSERR_INVALPARAM;
    }
    // Zeroed first, so that a name of the full 31 characters still ends in a null after the plain
    // copy below.
    Caps filled{};
    filled.wMid = 1; // Microsoft's number, as for the system's own devices
    filled.wPid = 1;
    filled.vDriverVersion = 0x0100;
    const std::wstring& name = devices[id]->name;
    // The template serves the W structures, whose name is made of wchar_t, and the A structures,
    // whose name needs converting to the system's code page.
    if constexpr (sizeof(filled.szPname[0]) == sizeof(wchar_t)) {
        std::copy(name.begin(), name.end(), filled.szPname);
    } else {
        WideCharToMultiByte(CP_ACP, 0, name.c_str(), -1, filled.szPname, MAXPNAMELEN, nullptr,
                            nullptr);
    }
    // A caller that passes a smaller size gets the leading bytes that fit and nothing past them.
    std::memcpy(caps, &filled, std::min<std::size_t>(size, sizeof(filled)));
    return MMSYSERR_NOERROR;
}

template <typename Handle>
MMRESULT Open(Direction direction, Handle* handle, UINT id, DWORD_PTR callback, DWORD_PTR instance,
              DWORD flags) {
    auto& model = Model();
    Callback opened;
    {
        const std::lock_guard lock(model.mutex_);
        const auto& devices = model.list(direction);
        if (id >= devices.size()) {
            return MMSYSERR_BADDEVICEID;
        }
        if (handle == nullptr) {
            return MMSYSERR_INVALPARAM;
        }
        // Only the callback type counts; other flag bits are ignored.
        const DWORD kind = flags & CALLBACK_TYPEMASK;
        if (kind != CALLBACK_NULL && kind != CALLBACK_FUNCTION) {
            return MMSYSERR_INVALFLAG; // windows, threads and events are not modelled
        }
        const DevicePtr& device = devices[id];
        if (device->open || device->heldElsewhere) {
            return MMSYSERR_ALLOCATED;
        }
        device->open = true;
        device->callback = kind == CALLBACK_FUNCTION ? callback : 0;
        device->instance = instance;
        // A reopened input starts out stopped, with no buffers or messages from the time before.
        device->started = false;
        device->buffers.clear();
        device->arriving.clear();
        device->arrivingOffset = 0;
        void* value = reinterpret_cast<void*>(model.nextHandle_++);
        model.handles_[value] = device;
        *handle = static_cast<Handle>(value);
        opened = {device, direction == Direction::Input ? UINT{MIM_OPEN} : UINT{MOM_OPEN}, 0, 0};
    }
    // Called on the opening thread before Open returns, and after *handle has been set, since the
    // callback gets the handle as well.
    StandIn::Call(*handle, opened);
    return MMSYSERR_NOERROR;
}

// The device of `handle`, checked as every call on a handle checks it.
MMRESULT Check(StandIn& model, void* handle, DevicePtr& device) {
    device = model.byHandle(handle);
    if (!device) {
        return MMSYSERR_INVALHANDLE;
    }
    return device->present ? MMSYSERR_NOERROR : MMSYSERR_NODRIVER;
}

MMRESULT Prepare(void* handle, MIDIHDR* header, UINT size) {
    auto& model = Model();
    const std::lock_guard lock(model.mutex_);
    DevicePtr device;
    if (const MMRESULT result = Check(model, handle, device); result != MMSYSERR_NOERROR) {
        return result;
    }
    if (header == nullptr || size < sizeof(MIDIHDR) || header->lpData == nullptr) {
        return MMSYSERR_INVALPARAM;
    }
    // This flag is all that preparing does here; midiInAddBuffer and midiOutLongMsg refuse a
    // header without it.
    header->dwFlags |= MHDR_PREPARED;
    return MMSYSERR_NOERROR;
}

MMRESULT Unprepare(void* handle, MIDIHDR* header, UINT size) {
    auto& model = Model();
    const std::lock_guard lock(model.mutex_);
    if (!model.byHandle(handle)) {
        return MMSYSERR_INVALHANDLE;
    }
    if (header == nullptr || size < sizeof(MIDIHDR)) {
        return MMSYSERR_INVALPARAM;
    }
    // A queued header still belongs to the device. The refusal is counted so that a test can tell
    // whether a program asked too early; an output header is released once its time has come or
    // the device is reset.
    if ((header->dwFlags & MHDR_INQUEUE) != 0) {
        ++model.mishaps_.stillPlaying;
        return MIDIERR_STILLPLAYING;
    }
    header->dwFlags &= ~MHDR_PREPARED;
    return MMSYSERR_NOERROR;
}

MMRESULT Close(Direction direction, void* handle) {
    auto& model = Model();
    Callback closed;
    {
        const std::lock_guard lock(model.mutex_);
        const DevicePtr device = model.byHandle(handle);
        if (!device) {
            return MMSYSERR_INVALHANDLE;
        }
        // Headers still lent to the device block closing: an input has to be reset first, an
        // output played out or reset.
        if (!device->buffers.empty() || !device->playing.empty()) {
            ++model.mishaps_.stillPlaying;
            return MIDIERR_STILLPLAYING;
        }
        closed = {device, direction == Direction::Input ? UINT{MIM_CLOSE} : UINT{MOM_CLOSE}, 0, 0};
        // From here on the handle is unknown to other calls, while `closed` keeps the device for
        // the last callback.
        model.handles_.erase(handle);
        device->open = false;
        device->started = false;
        device->arriving.clear();
    }
    StandIn::Call(handle, closed);
    return MMSYSERR_NOERROR;
}

} // namespace

// Starts afresh: handles opened before become invalid and the mishap counts go back to zero. The
// output byte time stays as it was.
void SetDevices(const std::vector<std::string>& inputs, const std::vector<std::string>& outputs) {
    auto& model = Model();
    const std::lock_guard lock(model.mutex_);
    model.inputs_.clear();
    model.outputs_.clear();
    model.handles_.clear();
    model.mishaps_ = {};
    for (const std::string& name : inputs) {
        model.inputs_.push_back(std::make_shared<Device>());
        model.inputs_.back()->name = Widened(name);
    }
    for (const std::string& name : outputs) {
        model.outputs_.push_back(std::make_shared<Device>());
        model.outputs_.back()->name = Widened(name);
    }
}

void SetReceiver(const std::string& name, Receiver receiver) {
    auto& model = Model();
    const std::lock_guard lock(model.mutex_);
    // An unknown name is ignored; of several devices with the same name, the first is meant.
    if (const DevicePtr device = model.named(Direction::Output, name)) {
        device->receiver = std::move(receiver);
    }
}

void Deliver(const std::string& name, std::vector<std::uint8_t> message) {
    auto& model = Model();
    {
        const std::lock_guard lock(model.mutex_);
        const DevicePtr device = model.named(Direction::Input, name);
        // Input for an unknown or stopped device is dropped without a sign. An empty message must
        // not be queued either, as deliverOne reads its first byte.
        if (!device || !device->started || message.empty()) {
            return;
        }
        device->arriving.push_back(std::move(message));
        // Set here and not by the driver thread, so that a WaitForDeliveries right after this call
        // cannot return before the thread has woken.
        model.delivering_ = true;
    }
    model.wake_.notify_all();
}

// Matters to later openings only; a device that is already open goes on working.
void HoldElsewhere(Direction direction, const std::string& name, bool held) {
    auto& model = Model();
    const std::lock_guard lock(model.mutex_);
    if (const DevicePtr device = model.named(direction, name)) {
        device->heldElsewhere = held;
    }
}

void Unplug(Direction direction, const std::string& name) {
    auto& model = Model();
    const std::lock_guard lock(model.mutex_);
    auto& devices = model.list(direction);
    const DevicePtr device = model.named(direction, name);
    if (!device) {
        return;
    }
    device->present = false;
    // Buffers lent to an input stay queued until midiInReset hands them back.
    device->started = false;
    device->arriving.clear();
    // What was still playing is handed back, as a driver that goes away does with its buffers.
    for (const auto& playing : device->playing) {
        // The flags alone tell the program; no MOM_DONE is sent for these headers.
        playing.header->dwFlags = (playing.header->dwFlags & ~MHDR_INQUEUE) | MHDR_DONE;
    }
    device->playing.clear();
    // Later devices move up by one index, while open handles keep their device. `device` came from
    // this same list, so the search finds it.
    devices.erase(std::find(devices.begin(), devices.end(), device));
}

// Applies to messages sent from now on. At zero, the initial value, a long message is due as soon
// as it is sent.
void SetOutputByteTime(std::chrono::microseconds byteTime) {
    auto& model = Model();
    const std::lock_guard lock(model.mutex_);
    model.byteTime_ = byteTime;
}

Mishaps SeenMishaps() {
    auto& model = Model();
    const std::lock_guard lock(model.mutex_);
    return model.mishaps_;
}

void WaitForDeliveries() {
    auto& model = Model();
    std::unique_lock lock(model.mutex_);
    // Returns at once when nothing is under way. Called from the callback of a delivery, it would
    // never return, as it would block the driver thread that clears delivering_.
    model.settled_.wait(lock, [&] { return !model.delivering_; });
}

} // namespace quorvane::test::winmm

using quorvane::test::winmm::Direction;
using namespace quorvane::test::winmm;

extern "C" {

// Device ids run from 0 to this count less one, in the order given to SetDevices.
UINT WINAPI midiInGetNumDevs() {
    auto& model = Model();
    const std::lock_guard lock(model.mutex_);
    return static_cast<UINT>(model.inputs_.size());
}

UINT WINAPI midiOutGetNumDevs() {
    auto& model = Model();
    const std::lock_guard lock(model.mutex_);
    return static_cast<UINT>(model.outputs_.size());
}

MMRESULT WINAPI midiInGetDevCapsW(UINT_PTR id, LPMIDIINCAPSW caps, UINT size) {
    return Capabilities(Direction::Input, id, caps, size);
}
MMRESULT WINAPI midiInGetDevCapsA(UINT_PTR id, LPMIDIINCAPSA caps, UINT size) {
    return Capabilities(Direction::Input, id, caps, size);
}
MMRESULT WINAPI midiOutGetDevCapsW(UINT_PTR id, LPMIDIOUTCAPSW caps, UINT size) {
    return Capabilities(Direction::Output, id, caps, size);
}
MMRESULT WINAPI midiOutGetDevCapsA(UINT_PTR id, LPMIDIOUTCAPSA caps, UINT size) {
    return Capabilities(Direction::Output, id, caps, size);
}

MMRESULT WINAPI midiInOpen(LPHMIDIIN handle, UINT id, DWORD_PTR callback, DWORD_PTR instance,
                           DWORD flags) {
    return Open(Direction::Input, handle, id, callback, instance, flags);
}
MMRESULT WINAPI midiOutOpen(LPHMIDIOUT handle, UINT id, DWORD_PTR callback, DWORD_PTR instance,
                            DWORD flags) {
    return Open(Direction::Output, handle, id, callback, instance, flags);
}

MMRESULT WINAPI midiInClose(HMIDIIN handle) {
    return Close(Direction::Input, handle);
}
MMRESULT WINAPI midiOutClose(HMIDIOUT handle) {
    return Close(Direction::Output, handle);
}

MMRESULT WINAPI midiInPrepareHeader(HMIDIIN handle, LPMIDIHDR header, UINT size) {
    return Prepare(handle, header, size);
}
MMRESULT WINAPI midiOutPrepareHeader(HMIDIOUT handle, LPMIDIHDR header, UINT size) {
    return Prepare(handle, header, size);
}
MMRESULT WINAPI midiInUnprepareHeader(HMIDIIN handle, LPMIDIHDR header, UINT size) {
    return Unprepare(handle, header, size);
}
MMRESULT WINAPI midiOutUnprepareHeader(HMIDIOUT handle, LPMIDIHDR header, UINT size) {
    return Unprepare(handle, header, size);
}

MMRESULT WINAPI midiInAddBuffer(HMIDIIN handle, LPMIDIHDR header, UINT size) {
    auto& model = Model();
    {
        const std::lock_guard lock(model.mutex_);
        DevicePtr device;
        if (const MMRESULT result = Check(model, handle, device); result != MMSYSERR_NOERROR) {
            return result;
        }
        // A buffer of length zero would come back without taking a byte of the message, so it is
        // refused.
        if (header == nullptr || size < sizeof(MIDIHDR) || header->dwBufferLength == 0) {
            return MMSYSERR_INVALPARAM;
        }
        if ((header->dwFlags & MHDR_PREPARED) == 0) {
            return MIDIERR_UNPREPARED;
        }
        if ((header->dwFlags & MHDR_INQUEUE) != 0) {
            ++model.mishaps_.stillPlaying;
            return MIDIERR_STILLPLAYING;
        }
        // Lends the header to the device until a delivery or midiInReset hands it back.
        header->dwFlags = (header->dwFlags | MHDR_INQUEUE) & ~MHDR_DONE;
        header->dwBytesRecorded = 0;
        device->buffers.push_back(header);
    }
    model.wake_.notify_all();
    return MMSYSERR_NOERROR;
}

MMRESULT WINAPI midiInStart(HMIDIIN handle) {
    auto& model = Model();
    const std::lock_guard lock(model.mutex_);
    DevicePtr device;
    if (const MMRESULT result = Check(model, handle, device); result != MMSYSERR_NOERROR) {
        return result;
    }
    // Starting a running input again changes nothing, so its timestamps do not fall back to zero.
    if (!device->started) {
        device->started = true;
        device->startedAt = std::chrono::steady_clock::now();
    }
    return MMSYSERR_NOERROR;
}

MMRESULT WINAPI midiInStop(HMIDIIN handle) {
    auto& model = Model();
    const std::lock_guard lock(model.mutex_);
    DevicePtr device;
    if (const MMRESULT result = Check(model, handle, device); result != MMSYSERR_NOERROR) {
        return result;
    }
    // Buffers and undelivered messages stay, unlike after midiInReset, and are used again after
    // the next midiInStart.
    device->started = false;
    return MMSYSERR_NOERROR;
}

// Stops the input and hands every buffer still queued back, done and empty, on the calling
// thread before returning.
MMRESULT WINAPI midiInReset(HMIDIIN handle) {
    auto& model = Model();
    std::deque<MIDIHDR*> returned;
    DevicePtr device;
    {
        const std::lock_guard lock(model.mutex_);
        device = model.byHandle(handle);
        if (!device) {
            return MMSYSERR_INVALHANDLE;
        }
        device->started = false;
        device->arriving.clear();
        device->arrivingOffset = 0;
        // Taken out as a whole, so that a callback may add buffers again without changing the list
        // being walked below.
        returned.swap(device->buffers);
        for (MIDIHDR* header : returned) {
            // Zero bytes recorded tells the callback that the buffer comes back without data.
            header->dwBytesRecorded = 0;
            header->dwFlags = (header->dwFlags & ~MHDR_INQUEUE) | MHDR_DONE;
        }
    }
    for (MIDIHDR* header : returned) {
        StandIn::Call(handle, {device, MIM_LONGDATA, reinterpret_cast<DWORD_PTR>(header), 0});
    }
    return MMSYSERR_NOERROR;
}

MMRESULT WINAPI midiOutShortMsg(HMIDIOUT handle, DWORD packed) {
    Receiver receiver;
    Bytes message;
    {
        auto& model = Model();
        const std::lock_guard lock(model.mutex_);
        DevicePtr device;
        if (const MMRESULT result = Check(model, handle, device); result != MMSYSERR_NOERROR) {
            return result;
        }
        const auto status = static_cast<std::uint8_t>(packed & 0xFF);
        if (status < 0x80 || status == 0xF0 || status == 0xF7) {
            return MMSYSERR_INVALPARAM; // running status and SysEx bytes are not modelled
        }
        // The status decides how many bytes count: 0x643C90 gives 90 3C 64, while 0x05C0 gives C0
        // 05 and its upper bytes are ignored.
        for (std::size_t i = 0; i < ShortMessageLength(status); ++i) {
            message.push_back(static_cast<std::uint8_t>((packed >> (8 * i)) & 0xFF));
        }
        receiver = device->receiver;
    }
    // Runs on the sender's thread, before the function returns. The lock is free by now, so the
    // receiver may answer through Deliver, which takes it.
    if (receiver) {
        receiver(message);
    }
    return MMSYSERR_NOERROR;
}

MMRESULT WINAPI midiOutLongMsg(HMIDIOUT handle, LPMIDIHDR header, UINT size) {
    auto& model = Model();
    Receiver receiver;
    Bytes message;
    {
        const std::lock_guard lock(model.mutex_);
        DevicePtr device;
        if (const MMRESULT result = Check(model, handle, device); result != MMSYSERR_NOERROR) {
            return result;
        }
        if (header == nullptr || size < sizeof(MIDIHDR)) {
            return MMSYSERR_INVALPARAM;
        }
        if ((header->dwFlags & MHDR_PREPARED) == 0) {
            return MIDIERR_UNPREPARED;
        }
        if ((header->dwFlags & MHDR_INQUEUE) != 0) {
            ++model.mishaps_.stillPlaying;
            return MIDIERR_STILLPLAYING;
        }
        header->dwFlags = (header->dwFlags | MHDR_INQUEUE) & ~MHDR_DONE;
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(header->lpData);
        // Copied under the lock, because the driver thread may hand the header back before the
        // receiver has run.
        message.assign(bytes, bytes + header->dwBufferLength);
        // At 20 microseconds a byte, a message of 45 bytes is done 900 microseconds from now.
        device->playing.push_back(
            {header, std::chrono::steady_clock::now() + model.byteTime_ * message.size()});
        receiver = device->receiver;
    }
    // The driver thread may be asleep without a deadline and has to take the new end time into
    // account.
    model.wake_.notify_all();
    // The receiver gets the whole message at once; the byte time delays only the return of the
    // header.
    if (receiver) {
        receiver(message);
    }
    return MMSYSERR_NOERROR;
}

// Marks every long message still playing done at once (a real device also ends its notes).
MMRESULT WINAPI midiOutReset(HMIDIOUT handle) {
    auto& model = Model();
    std::deque<MIDIHDR*> returned;
    DevicePtr device;
    {
        const std::lock_guard lock(model.mutex_);
        device = model.byHandle(handle);
        if (!device) {
            return MMSYSERR_INVALHANDLE;
        }
        for (const auto& playing : device->playing) {
            playing.header->dwFlags = (playing.header->dwFlags & ~MHDR_INQUEUE) | MHDR_DONE;
            returned.push_back(playing.header);
        }
        // Emptied under the lock, so the driver thread cannot report the same headers a second
        // time.
        device->playing.clear();
    }
    for (MIDIHDR* header : returned) {
        StandIn::Call(handle, {device, MOM_DONE, reinterpret_cast<DWORD_PTR>(header), 0});
    }
    return MMSYSERR_NOERROR;
}

} // extern "C"

// Callers compiled against the system's header call the functions through the import slots that
// winmm's import library would provide; these slots point at the stand-in's functions.
#define QUORVANE_IMPORT_SLOT(function) decltype(&function) __imp_##function = &function;
extern "C" {
// Defines __imp_midiInGetNumDevs, a pointer to the function above; extern "C" keeps C++ name
// mangling off, so the linker can match it. A further winmm function needs a definition above as
// well as a slot here.
QUORVANE_IMPORT_SLOT(midiInGetNumDevs)
QUORVANE_IMPORT_SLOT(midiOutGetNumDevs)
QUORVANE_IMPORT_SLOT(midiInGetDevCapsW)
QUORVANE_IMPORT_SLOT(midiInGetDevCapsA)
QUORVANE_IMPORT_SLOT(midiOutGetDevCapsW)
QUORVANE_IMPORT_SLOT(midiOutGetDevCapsA)
QUORVANE_IMPORT_SLOT(midiInOpen)
QUORVANE_IMPORT_SLOT(midiOutOpen)
QUORVANE_IMPORT_SLOT(midiInClose)
QUORVANE_IMPORT_SLOT(midiOutClose)
QUORVANE_IMPORT_SLOT(midiInPrepareHeader)
QUORVANE_IMPORT_SLOT(midiOutPrepareHeader)
QUORVANE_IMPORT_SLOT(midiInUnprepareHeader)
QUORVANE_IMPORT_SLOT(midiOutUnprepareHeader)
QUORVANE_IMPORT_SLOT(midiInAddBuffer)
QUORVANE_IMPORT_SLOT(midiInStart)
QUORVANE_IMPORT_SLOT(midiInStop)
QUORVANE_IMPORT_SLOT(midiInReset)
QUORVANE_IMPORT_SLOT(midiOutShortMsg)
QUORVANE_IMPORT_SLOT(midiOutLongMsg)
QUORVANE_IMPORT_SLOT(midiOutReset)
}
