/*
 * Checks how ReadFirmwareFile cuts a file into blocks and which files it refuses. The tests write
 * bytes to a temporary folder or name a path that cannot be read, read it, usually into an image
 * that already holds blocks, and compare the result code and the blocks left. The codes seen here
 * are 0 for an accepted file, 1 for one that cannot be opened and 3 for refused content or a read
 * error; after 1 or 3 no block may remain.
 */
#include "CaseNames.h"
#include "TempFolder.h"
#include "firmware/FirmwareImage.h"

#include <gtest/gtest.h>

namespace quorvane {
namespace {

using test::Bytes;
using test::TempFolder;
using test::WriteBytes;

// A firmware data message of `length` bytes (F0 and F7 included), 0x21 as its third byte when
// it has more than three.
Bytes Message(std::size_t length, std::uint8_t fill = 0x55) {
    // The length must be at least 2 for both F0 and F7 to fit. Message(4) gives F0 55 21 F7; at
    // length 3 the third byte is the F7 itself, so 0x21 is left out.
    Bytes bytes(length, fill);
    bytes[0] = 0xF0;
    if (length > 3) {
        bytes[2] = 0x21;
    }
    bytes[length - 1] = 0xF7;
    return bytes;
}

// Nothing marks the seams, so the reader may cut elsewhere: kLineBreak followed by kShort reads as
// the single piece 0D 0A F0 55 21 55 F7.
Bytes Join(std::initializer_list<Bytes> pieces) {
    Bytes joined;
    for (const Bytes& piece : pieces) {
        joined.insert(joined.end(), piece.begin(), piece.end());
    }
    return joined;
}

// The content of each block, without the zeros behind it.
std::vector<Bytes> Contents(const FirmwareImage& image) {
    std::vector<Bytes> contents;
    for (const FirmwareBlock& block : image.blocks) {
        auto end = block.bytes.end();
        // The check against begin() stops the scan in a block of zeros only, which becomes an
        // empty entry. Content that itself ends in zero would be shortened, so the expected pieces
        // here end in other values.
        while (end != block.bytes.begin() && *(end - 1) == 0) {
            --end;
        }
        contents.emplace_back(block.bytes.begin(), end);
    }
    return contents;
}

// An image held before a read, which every read drops first.
FirmwareImage HeldImage() {
    FirmwareImage image;
    // Blocks left over from before would show up in the comparison, both after a refusal and in
    // front of newly read ones.
    image.blocks.resize(3);
    return image;
}

struct ReadCase {
    const char* name;
    // Makes GoogleTest print the case's name instead of its bytes, which can run to thousands.
    friend void PrintTo(const ReadCase& c, std::ostream* out) { *out << c.name; }
    Bytes file;
    int result;
    std::vector<Bytes> blocks; // the image afterwards; empty when none is held
};

class FirmwareReadTest : public ::testing::TestWithParam<ReadCase> {};

TEST_P(FirmwareReadTest, CutsFileIntoCheckedMessages) {
    const ReadCase& c = GetParam();
    TempFolder folder;
    const std::string file = folder.Path("upgrade.syx");
    WriteBytes(file, c.file);
    FirmwareImage image = HeldImage();

    EXPECT_EQ(ReadFirmwareFile(image, file), c.result);
    EXPECT_EQ(Contents(image), c.blocks);
    // The piece behind the last F7 counts as a block even when empty, so one message gives a count
    // of 2.
    EXPECT_EQ(image.BlockCount(), static_cast<std::int32_t>(c.blocks.size()));
}

// F0 55 21 55 F7, a valid message used as the neighbour of the pieces under test.
const Bytes kShort = Message(5);
const Bytes kLongest = Message(2048);
const Bytes kTooLong = Message(2049);
// Bytes that end no message and therefore run into the next piece.
const Bytes kLineBreak{0x0D, 0x0A};

// The file is cut after each F7, and what follows the last one becomes the final block, hence the
// closing {} in many accepted cases. Pieces of two bytes have no third byte to check, so 0D 0A
// passes as a remainder while 0D 0A 0D is refused. Several refused cases carry a correct 0x21 so
// that another rule must catch them: 00 00 21 F7 lacks F0 before a message, and F0 7D 21 05 lacks
// its F7.
INSTANTIATE_TEST_SUITE_P(
    Files, FirmwareReadTest,
    ::testing::Values(
        ReadCase{"OneMessage", kShort, 0, {kShort, {}}},
        ReadCase{"ThreeMessages",
                 Join({kShort, Message(300, 0x11), kShort}),
                 0,
                 {kShort, Message(300, 0x11), kShort, {}}},
        ReadCase{"MessageOf2048Bytes", kLongest, 0, {kLongest, {}}},
        ReadCase{"TwoByteMessage", Join({{0xF0, 0xF7}, kShort}), 0, {{0xF0, 0xF7}, kShort, {}}},
        ReadCase{
            "LineBreakAfterLastMessageIsKept", Join({kShort, kLineBreak}), 0, {kShort, kLineBreak}},
        ReadCase{"MessageOf2049Bytes", kTooLong, 3, {}},
        ReadCase{"ThirdByteNot21", {0xF0, 0x7D, 0x22, 0xF7}, 3, {}},
        ReadCase{"ThirdByteNot21InRemainder", Join({kShort, {0x0D, 0x0A, 0x0D}}), 3, {}},
        ReadCase{"LineBreakBetweenMessages", Join({kShort, kLineBreak, kShort}), 3, {}},
        ReadCase{"EmptyFile", {}, 3, {}}, ReadCase{"NoF0Message", {0x41, 0x42}, 3, {}},
        // A piece without F0 stops the upload: harmless after the last message, where it is
        // never sent, but not before one.
        ReadCase{"LoneF7AfterLastMessage", Join({kShort, {0xF7}}), 0, {kShort, {0xF7}, {}}},
        ReadCase{"ByteAndF7AfterLastMessage",
                 Join({kShort, {0x0A, 0xF7}}),
                 0,
                 {kShort, {0x0A, 0xF7}, {}}},
        ReadCase{"TwoStrayPiecesAfterLastMessage",
                 Join({kShort, {0xF7}, {0x0A, 0xF7}, kLineBreak}),
                 0,
                 {kShort, {0xF7}, {0x0A, 0xF7}, kLineBreak}},
        ReadCase{"LoneF7BetweenMessages", Join({kShort, {0xF7}, kShort}), 3, {}},
        ReadCase{"LoneF7BeforeLastStrayPieceAndMessage",
                 Join({kShort, {0xF7}, {0x0A, 0xF7}, kShort}),
                 3,
                 {}},
        ReadCase{"PieceWithoutF0BeforeMessage", Join({{0x00, 0x00, 0x21, 0xF7}, kShort}), 3, {}},
        ReadCase{"StrayPieceBeforeTruncatedMessage", Join({kShort, {0xF7}, {0xF0, 0x7D}}), 3, {}},
        ReadCase{"OnlyAStrayPiece", {0xF7}, 3, {}},
        ReadCase{"TruncatedLastMessage", Join({kShort, {0xF0, 0x7D, 0x21, 0x05}}), 3, {}},
        ReadCase{"TruncatedOnlyMessage", {0xF0}, 3, {}}),
    testing::CaseName{});

TEST(FirmwareRead, FileThatCannotBeOpenedDropsHeldImage) {
    TempFolder folder;
    // The second name is the folder itself, which exists but gives the same result as an absent
    // file. Each round starts with a newly held image, so both must drop it.
    for (const std::string& name : {folder.Path("absent.syx"), folder.Root().string()}) {
        FirmwareImage image = HeldImage();
        EXPECT_EQ(ReadFirmwareFile(image, name), 1) << name;
        EXPECT_FALSE(image.IsHeld());
    }
}

// The limits of what is read: the file's size, and the blocks its messages take.
struct LimitCase {
    const char* name;
    friend void PrintTo(const LimitCase& c, std::ostream* out) { *out << c.name; }
    Bytes message;
    std::size_t count; // of messages
    Bytes rest;        // after the last message
    int result;
};

class FirmwareLimitTest : public ::testing::TestWithParam<LimitCase> {};

TEST_P(FirmwareLimitTest, RefusesFilesBeyondTheLimits) {
    const LimitCase& c = GetParam();
    TempFolder folder;
    Bytes file;
    file.reserve(c.message.size() * c.count + c.rest.size());
    for (std::size_t i = 0; i < c.count; ++i) {
        file.insert(file.end(), c.message.begin(), c.message.end());
    }
    file.insert(file.end(), c.rest.begin(), c.rest.end());
    const std::string name = folder.Path("upgrade.syx");
    WriteBytes(name, file);
    FirmwareImage image = HeldImage();

    EXPECT_EQ(ReadFirmwareFile(image, name), c.result);
    // The extra block is the remainder behind the last message, which is empty in the accepted
    // cases.
    EXPECT_EQ(image.BlockCount(), c.result == 0 ? static_cast<std::int32_t>(c.count + 1) : 0);
}

// LargestFile meets the size limit exactly only while the block size equals kLongest's 2048 bytes
// and divides the limit evenly; otherwise OneByteMore would still fit.
constexpr std::size_t kLongestMessagesInLargestFile = kFirmwareFileSizeMax / kFirmwareBlockSize;
// Two bytes per block let the block count grow far faster than the file size. With the remainder's
// block, kFirmwareBlockCountMax - 1 messages fill the limit and one more message exceeds it.
const Bytes kShortest{0xF0, 0xF7};

INSTANTIATE_TEST_SUITE_P(
    Limits, FirmwareLimitTest,
    ::testing::Values(LimitCase{"LargestFile", kLongest, kLongestMessagesInLargestFile, {}, 0},
                      LimitCase{"OneByteMore", kLongest, kLongestMessagesInLargestFile, {0x0A}, 3},
                      LimitCase{"MostBlocks", kShortest, kFirmwareBlockCountMax - 1, {}, 0},
                      LimitCase{"OneBlockMore", kShortest, kFirmwareBlockCountMax, {}, 3}),
    testing::CaseName{});

TEST(FirmwareRead, ReadErrorDropsChain) {
    // The kernel refuses to read this file's first page.
    FirmwareImage image = HeldImage();
    // The file opens but cannot be read, so the result is 3 and not the 1 of a failed open.
    EXPECT_EQ(ReadFirmwareFile(image, "/proc/self/mem"), 3);
    EXPECT_FALSE(image.IsHeld());
}

TEST(FirmwareRead, LargeFileKeepsEveryByteInOrder) {
    TempFolder folder;
    Bytes file;
    std::vector<Bytes> expected;
    for (std::size_t i = 0; i < 700; ++i) {
        // Lengths run from 4 to 2048 and do not repeat within 700 messages, since 37 and 2045
        // share no factor: i = 0 gives 4, i = 1 gives 41, i = 56 gives 31. A lost or swapped
        // message therefore shows. The fill stays within 1 to 0x70, so it is neither a zero that
        // Contents would strip nor an F7 that would end a message early.
        expected.push_back(Message(4 + (i * 37) % 2045, static_cast<std::uint8_t>(1 + i % 0x70)));
        file.insert(file.end(), expected.back().begin(), expected.back().end());
    }
    // The file ends with an F7, so the remainder's block is empty.
    expected.emplace_back();
    const std::string name = folder.Path("large.syx");
    WriteBytes(name, file);
    FirmwareImage image;
    ASSERT_EQ(ReadFirmwareFile(image, name), 0);
    EXPECT_EQ(Contents(image), expected);
    FreeFirmwareImage(image);
    EXPECT_FALSE(image.IsHeld());
}

} // namespace
} // namespace quorvane
