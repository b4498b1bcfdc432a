#pragma once

#include "Messages.h"
#include "RegularFile.h"

#include <optional>
#include <string>

namespace quorvane::cli {

// The tool's messages about the files the user names. Each names its file: a script may handle
// several, and its log should tell which one failed.

// Keeps what a core file reader says about a file it rejects, to be printed with the file's
// name, and how its reading of the file went, for readers that tell.
class ReaderComplaint final : public MessageSink {
public:
    void show(const Message& message) override { complaint = message; }

    std::optional<Message> complaint;
    FileReadStatus fileStatus = FileReadStatus::Read;
};

// A file that could not be read: why, when the reader could not open or read it (`fileStatus`)
// or the name is no readable regular file ("Cannot read seq.syx: it is a directory.",
// "Cannot read /proc/self/mem: reading it failed."); else the reader's complaint after the
// name ("seq.syx: File does not start with 0xF0."); else "Cannot read seq.syx.".
std::string ReadFailure(const std::string& file, const std::optional<Message>& complaint,
                        FileReadStatus fileStatus = FileReadStatus::Read);

// A file that could not be written: "Unable to write to seq.syx.", with the reason when the
// name is a directory's or its folder does not exist.
std::string WriteFailure(const std::string& file);

} // namespace quorvane::cli
