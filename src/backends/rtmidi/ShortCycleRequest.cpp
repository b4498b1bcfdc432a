#include "ShortCycleRequest.h"

#include "PipeWireClients.h"

namespace quorvane::rtmidi {

namespace {

constexpr std::uint64_t kSettleCycles = 3;
constexpr std::chrono::milliseconds kSettleLimit{500};

} // namespace

ShortCycleRequest::ShortCycleRequest(std::string clientName, std::chrono::milliseconds holdFor)
    : clientName_(std::move(clientName)), holdFor_(holdFor),
      releaser_([this] { releaseWhenIdle(); }) {}

ShortCycleRequest::~ShortCycleRequest() {
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    releaser_.join();
}

void ShortCycleRequest::renew() {
    const std::lock_guard lock(mutex_);
    releaseAt_ = std::chrono::steady_clock::now() + holdFor_;
    if (client_ == nullptr) {
        {
            const PipeWireClientEnvironment environment(ReadPipeWireClientSettings(), true);
            client_ = JackWatcher::Open(clientName_);
        }
        // The graph takes up its new cycle while the client joins it: the first message goes
        // once the client has run a few cycles, not during the change.
        if (client_ != nullptr) {
            client_->waitForCycle(client_->cycles() + kSettleCycles, kSettleLimit);
        }
    }
    wake_.notify_all();
}

bool ShortCycleRequest::standing() const {
    const std::lock_guard lock(mutex_);
    return client_ != nullptr;
}

void ShortCycleRequest::releaseWhenIdle() {
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        if (client_ == nullptr) {
            wake_.wait(lock);
        } else if (std::chrono::steady_clock::now() < releaseAt_) {
            wake_.wait_until(lock, releaseAt_);
        } else {
            // Closed outside the lock: a send that renews the request meanwhile does not wait.
            std::unique_ptr<JackWatcher> idle = std::move(client_);
            lock.unlock();
            idle.reset();
            lock.lock();
        }
    }
    client_.reset();
}

} // namespace quorvane::rtmidi
