#pragma once

#include "JackWatcher.h"
#include "MidiService.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace quorvane::rtmidi {

// The program's request for short cycles on PipeWire, made only while it exchanges messages
// with the board. A port-less JACK client asks for them (see PipeWireClients.h) from the first
// message on and goes once no message has been sent for `holdFor`: PipeWire then gives the
// desktop's graph its own cycle back, as the program's other clients neither ask for a cycle
// nor lock it. A JACK program that already holds the graph at its cycle keeps it; the request
// changes nothing then.
class ShortCycleRequest final : public CycleRequest {
public:
    ShortCycleRequest(std::string clientName, std::chrono::milliseconds holdFor);
    ~ShortCycleRequest() override;
    ShortCycleRequest(const ShortCycleRequest&) = delete;
    ShortCycleRequest& operator=(const ShortCycleRequest&) = delete;

    // Makes the request unless it stands, and keeps it for `holdFor` from now.
    void renew() override;
    // Whether the request's client is open.
    bool standing() const;

private:
    void releaseWhenIdle();

    const std::string clientName_;
    const std::chrono::milliseconds holdFor_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::unique_ptr<JackWatcher> client_;
    std::chrono::steady_clock::time_point releaseAt_;
    bool stopping_ = false;
    std::thread releaser_;
};

} // namespace quorvane::rtmidi
