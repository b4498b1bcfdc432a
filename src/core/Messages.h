#pragma once

#include <string>

namespace quorvane {

enum class MessageIcon { None, Information, Warning, Error };

// One message for the user: the editor shows it in a message box with an OK button, the
// command-line tool prints it.
struct Message {
    std::string text;
    std::string caption;
    MessageIcon icon = MessageIcon::None;

    bool operator==(const Message&) const = default;
};

// Where core operations that report to the user send their messages. The caller supplies it;
// core code never shows anything itself.
class MessageSink {
public:
    virtual ~MessageSink() = default;
    virtual void show(const Message& message) = 0;
};

} // namespace quorvane
