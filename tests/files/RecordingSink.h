#pragma once

#include "Messages.h"

#include <vector>

namespace quorvane::test {

// Keeps every message it is shown, in order.
class RecordingSink : public MessageSink {
public:
    void show(const Message& message) override { messages.push_back(message); }
    std::vector<Message> messages;
};

} // namespace quorvane::test
