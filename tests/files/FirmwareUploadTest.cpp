#include "firmware/FirmwareUpload.h"

#include "BoardLink.h"
#include "CaseNames.h"
#include "TempFolder.h"
#include "link/ForwardingBackend.h"

#include <functional>

namespace quorvane {
namespace {

using test::Bytes;
using test::TempFolder;

// A firmware data message with `dataBytes` bytes between its four-byte header and its F7.
Bytes Firmware(std::uint8_t tag, std::size_t dataBytes = 8) {
    // Sized first: a fill insert into the four-byte header trips GCC 12's array-bounds check
    // at -O3.
    Bytes bytes(4 + dataBytes + 1, tag);
    bytes[0] = 0xF0;
    bytes[1] = 0x7D;
    bytes[2] = 0x21;
    bytes.back() = 0xF7;
    return bytes;
}

FirmwareImage ImageOf(const std::vector<Bytes>& blocks) {
    FirmwareImage image;
    for (const Bytes& content : blocks) {
        std::copy(content.begin(), content.end(), image.blocks.emplace_back().bytes.begin());
    }
    return image;
}

// Writes down what the upload shows, and lets a test act where pending events run.
class ProgressLog : public UploadProgress {
public:
    void Begin(int maximum) override { log.push_back("begin " + std::to_string(maximum)); }
    void Step() override {
        log.push_back("step");
        ++steps;
    }
    void End() override { log.push_back("end"); }
    void RunPendingEvents() override {
        log.push_back("events");
        if (onEvents) {
            onEvents(steps);
        }
    }

    std::vector<std::string> log;
    int steps = 0;
    std::function<void(int steps)> onEvents;
};

// The log of an upload that stepped `steps` times.
std::vector<std::string> Shown(int maximum, int steps) {
    std::vector<std::string> log{"begin " + std::to_string(maximum), "events"};
    for (int i = 0; i < steps; ++i) {
        log.insert(log.end(), {"step", "events"});
    }
    log.push_back("end");
    return log;
}

struct UploadCase {
    const char* name;
    friend void PrintTo(const UploadCase& c, std::ostream* out) { *out << c.name; }
    std::vector<Bytes> blocks;
    bool inBootloader;
    sim::Faults faults;
    int acknowledgementsBeforeFault; // -1: no fault during the upload
    int result;
    std::vector<Bytes> sent;
    int steps;    // exchanges that got a reply
    int messages; // what an upload sends when nothing fails
};

class UploadTest : public test::BoardLinkTest, public ::testing::WithParamInterface<UploadCase> {};

TEST_P(UploadTest, SendsMessagesUntilFirstNonMessageOrFailure) {
    const UploadCase& c = GetParam();
    if (c.inBootloader) {
        board.enterBootloader();
    }
    board.setFaults(c.faults);
    ProgressLog progress;
    // Switches the fault on where the editor lets window events run between two messages.
    progress.onEvents = [&](int steps) {
        if (steps == c.acknowledgementsBeforeFault) {
            board.setFaults({.noAcknowledgement = true});
        }
    };
    const FirmwareImage image = ImageOf(c.blocks);

    EXPECT_EQ(UploadFirmware(image, link, progress), c.result);
    EXPECT_EQ(board.received(), c.sent);
    const int maximum = image.BlockCount() + 1;
    EXPECT_EQ(progress.log, Shown(maximum, c.steps));
    EXPECT_EQ(UploadMessageCount(image), c.messages);
}

// What an upload sends for a last piece without F7: the piece padded to a whole block.
Bytes Padded(const Bytes& piece) {
    Bytes padded = piece;
    padded.resize(kFirmwareBlockSize);
    return padded;
}

const Bytes kA = Firmware(0x01);
const Bytes kB = Firmware(0x02, 100);
const Bytes kC = Firmware(0x03);
const Bytes kUnterminated{0xF0, 0x7D, 0x21, 0x04};
// Answered by an exact copy of itself: acknowledged, and refused when the loader says 'N'.
const Bytes kOwnAcknowledgement{0xF0, 0x7D, 0x21, 0x05, 0x41, 0xF7};
const Bytes kOwnRefusal{0xF0, 0x7D, 0x21, 0x06, 0x4E, 0xF7};

INSTANTIATE_TEST_SUITE_P(
    Board, UploadTest,
    ::testing::Values(
        UploadCase{"WholeImage", {kA, kB, kC, {}}, true, {}, -1, UploadDone, {kA, kB, kC}, 3, 3},
        UploadCase{"AcknowledgementMissingMidWay",
                   {kA, kB, kC, {}},
                   true,
                   {},
                   1,
                   UploadNotAcknowledged,
                   {kA, kB},
                   2,
                   3},
        UploadCase{"LastBlockReplyIsNotTested", {kA, kB}, true, {}, 1, UploadDone, {kA, kB}, 2, 2},
        UploadCase{
            "NotInBootloader", {kA, kB, {}}, false, {}, -1, UploadExchangeFailed, {kA}, 0, 2},
        UploadCase{"SilentBoard",
                   {kA, kB, {}},
                   true,
                   {.silent = true},
                   -1,
                   UploadExchangeFailed,
                   {kA},
                   0,
                   2},
        UploadCase{
            "PieceWithoutF0EndsUpload", {kA, {0xF7}, kC, {}}, true, {}, -1, UploadDone, {kA}, 1, 1},
        UploadCase{"FirstBlockIsNoMessage", {{}}, true, {}, -1, UploadDone, {}, 0, 0},
        UploadCase{"MessageAcknowledgedByItsOwnCopy",
                   {kOwnAcknowledgement, kB, {}},
                   true,
                   {},
                   -1,
                   UploadDone,
                   {kOwnAcknowledgement, kB},
                   2,
                   2},
        UploadCase{"MessageRefusedByItsOwnCopy",
                   {kOwnRefusal, kB, {}},
                   true,
                   {.noAcknowledgement = true},
                   -1,
                   UploadNotAcknowledged,
                   {kOwnRefusal},
                   1,
                   2},
        // The bootloader drops a message without F7, so the padded block gets no reply.
        UploadCase{"UnterminatedLastPieceIsSentAsWholeBlock",
                   {kA, kUnterminated},
                   true,
                   {},
                   -1,
                   UploadExchangeFailed,
                   {kA, Padded(kUnterminated)},
                   1,
                   2}),
    testing::CaseName{});

class FirmwareUploadTest : public test::BoardLinkTest {};

TEST_F(FirmwareUploadTest, RefusesWithoutImage) {
    ProgressLog progress;
    EXPECT_EQ(UploadFirmware(FirmwareImage{}, link, progress), UploadNoImage);
    EXPECT_TRUE(progress.log.empty());
    EXPECT_TRUE(board.received().empty());
}

// A MIDI path that passes messages of up to 1024 bytes whole, as PipeWire's bridge to an ALSA
// interface does before 1.1.81: it cuts what is longer.
class PathOf1024Bytes final : public ForwardingBackend {
public:
    using ForwardingBackend::ForwardingBackend;
    std::size_t longestWholeMessage() override { return 1024; }
};

struct NarrowPathCase {
    const char* name;
    friend void PrintTo(const NarrowPathCase& c, std::ostream* out) { *out << c.name; }
    std::vector<Bytes> blocks;
    int result;
};

class UploadOverANarrowPath : public ::testing::TestWithParam<NarrowPathCase> {};

// An image with a message that the path would cut is refused before anything is sent; one
// whose messages all fit goes out as usual.
TEST_P(UploadOverANarrowPath, SendsNothingThatWouldArriveCut) {
    sim::BoardSimulator board;
    LoopbackBackend loopback{board};
    PathOf1024Bytes path{loopback};
    DeviceSettings settings;
    MidiLink link{path, settings.MidiChannel};
    ASSERT_TRUE(testing::OpenFirstPorts(link));
    board.enterBootloader();
    board.clearReceived();
    ProgressLog progress;

    EXPECT_EQ(UploadFirmware(ImageOf(GetParam().blocks), link, progress), GetParam().result);
    if (GetParam().result == UploadMessagesCut) {
        EXPECT_TRUE(board.received().empty());
        EXPECT_TRUE(progress.log.empty());
    } else {
        EXPECT_EQ(board.received(),
                  std::vector<Bytes>(GetParam().blocks.begin(), GetParam().blocks.end() - 1));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UploadOverANarrowPath,
    ::testing::Values(
        NarrowPathCase{
            "LongMessageAfterShortOnes", {kA, Firmware(0x05, 2043), {}}, UploadMessagesCut},
        NarrowPathCase{"LongMessageFirst", {Firmware(0x05, 1020), kA, {}}, UploadMessagesCut},
        NarrowPathCase{"MessagesThatFitExactly", {Firmware(0x06, 1019), kA, {}}, UploadDone}),
    testing::CaseName{});

TEST_F(FirmwareUploadTest, FileReachesBootloaderUnchanged) {
    TempFolder folder;
    const std::vector<Bytes> messages{Firmware(0x10, 300), Firmware(0x11, 1), Firmware(0x12, 40)};
    Bytes file;
    for (const Bytes& message : messages) {
        file.insert(file.end(), message.begin(), message.end());
    }
    file.insert(file.end(), {0x0D, 0x0A}); // a line break after the last message is not sent
    test::WriteBytes(folder.Path("upgrade.syx"), file);
    FirmwareImage image;
    ASSERT_EQ(ReadFirmwareFile(image, folder.Path("upgrade.syx")), 0);
    board.enterBootloader();
    ProgressLog progress;

    EXPECT_EQ(UploadFirmware(image, link, progress), UploadDone);
    EXPECT_EQ(board.firmwareMessages(), messages);
    EXPECT_EQ(progress.log, Shown(5, 3));
    EXPECT_TRUE(image.IsHeld()) << "the image stays for another upload";
}

} // namespace
} // namespace quorvane
