/*
 * Plays back scripted MIDI input. A successful sendSysEx records the message and moves the next
 * scripted answer to pending_, and the worker thread in run hands each entry to handler_ when it
 * is due. mutex_ guards the lists, the handler and the private flags. Because the handler runs
 * with it held, a handler that calls back into a method that locks it would deadlock.
 */
#include "ScriptedBackend.h"

#include <algorithm>

namespace quorvane::testing {

// worker_ is declared last, so the mutex and lists exist before run starts using them.
ScriptedBackend::ScriptedBackend() : worker_([this] { run(); }) {}

ScriptedBackend::~ScriptedBackend() {
    {
        // Set under the lock, or run could test the flag, miss the notify and sleep on.
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    worker_.join();
}

void ScriptedBackend::scriptAnswer(std::vector<Delivery> deliveries) {
    const std::lock_guard lock(mutex_);
    script_.push_back(std::move(deliveries));
}

void ScriptedBackend::deliverNow(Bytes message) {
    {
        const std::lock_guard lock(mutex_);
        pending_.push_back({Clock::now(), std::move(message)});
    }
    wake_.notify_all();
}

std::vector<ScriptedBackend::Bytes> ScriptedBackend::sentSysEx() const {
    const std::lock_guard lock(mutex_);
    return sentSysEx_;
}

std::vector<ScriptedBackend::Bytes> ScriptedBackend::sentShort() const {
    const std::lock_guard lock(mutex_);
    return sentShort_;
}

bool ScriptedBackend::outputIsOpen() const {
    const std::lock_guard lock(mutex_);
    return outputOpen_;
}

bool ScriptedBackend::inputIsOpen() const {
    const std::lock_guard lock(mutex_);
    return static_cast<bool>(handler_);
}

bool ScriptedBackend::openOutput(std::size_t port) {
    const std::lock_guard lock(mutex_);
    outputOpen_ = !refuseOpenOutput && port < outputs.count;
    return outputOpen_;
}

bool ScriptedBackend::openInput(std::size_t port, InputHandler handler) {
    const std::lock_guard lock(mutex_);
    if (refuseOpenInput || port >= inputs.count) {
        return false;
    }
    handler_ = std::move(handler);
    return true;
}

bool ScriptedBackend::closedWithOutputQueued() const {
    const std::lock_guard lock(mutex_);
    return closedWithOutputQueued_;
}

void ScriptedBackend::closeOutput() {
    const std::lock_guard lock(mutex_);
    closedWithOutputQueued_ = outputOpen_ && queuedAnswers > 0;
    outputOpen_ = false;
}

bool ScriptedBackend::closeInput() {
    const std::lock_guard lock(mutex_);
    if (closeInputRefusals > 0) {
        --closeInputRefusals;
        return false;
    }
    // run holds the lock while it calls the handler, so no delivery is in progress here and none
    // follows.
    handler_ = {};
    return true;
}

bool ScriptedBackend::sendSysEx(std::span<const std::uint8_t> message) {
    {
        const std::lock_guard lock(mutex_);
        if (refuseSend || !outputOpen_) {
            return false;
        }
        sentSysEx_.emplace_back(message.begin(), message.end());
        if (!script_.empty()) {
            // One time for the whole answer: delays of 2 and 5 ms count from the send, not from
            // each other.
            const auto now = Clock::now();
            for (auto& delivery : script_.front()) {
                pending_.push_back({now + delivery.after, std::move(delivery.message)});
            }
            script_.pop_front();
        }
    }
    wake_.notify_all();
    return true;
}

bool ScriptedBackend::sendShortMessage(std::span<const std::uint8_t> message) {
    const std::lock_guard lock(mutex_);
    if (refuseSend || !outputOpen_) {
        return false;
    }
    sentShort_.emplace_back(message.begin(), message.end());
    return true;
}

bool ScriptedBackend::isOutputQueued() {
    if (queuedAnswers == 0) {
        return false;
    }
    --queuedAnswers;
    return true;
}

void ScriptedBackend::run() {
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        if (pending_.empty()) {
            wake_.wait(lock);
            continue;
        }
        // Entries due at the same time go out in the order queued, since min_element returns the
        // first of equals and erase keeps the order.
        const auto next =
            std::min_element(pending_.begin(), pending_.end(),
                             [](const auto& a, const auto& b) { return a.at < b.at; });
        if (const Clock::time_point at = next->at; Clock::now() < at) {
            // A copy: the wait lets senders add to the list, which may move its elements.
            wake_.wait_until(lock, at);
            // Starts over, as an earlier message or the request to stop may have come in
            // meanwhile.
            continue;
        }
        // Moved out first, because erase invalidates next.
        const Bytes message = std::move(next->message);
        pending_.erase(next);
        // Delivered under the lock, so a closed input never sees another message.
        if (handler_) {
            handler_(message);
        }
    }
}

} // namespace quorvane::testing
