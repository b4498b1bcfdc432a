/*
 * Checks how the simulated board enters and leaves its bootloader and what it answers there.
 * Command 8 followed by command 4 enters, and a further command 4 leaves. Inside, complete
 * firmware messages are acknowledged and stored; the stored image can still be read after leaving
 * and is emptied by the next entry.
 */
#include "SimulatedBoard.h"

#include <gtest/gtest.h>

namespace quorvane::sim::test {
namespace {

// The loader echoes the firmware message's header and acknowledges at index 4.
const Bytes kFirmwareAcknowledgement{0xF0, 0x00, 0x21, 0x10, 0x41, 0xF7};

TEST(Bootloader, IsEnteredByCommand8AndTheResetAfterIt) {
    SimulatedBoard sim;
    ASSERT_EQ(sim.exchange(command(4)), only(acknowledgement(4, 0)));
    EXPECT_FALSE(sim.board.inBootloader());

    ASSERT_EQ(sim.exchange(command(8)), only(acknowledgement(8, 0)));
    // Command 8 is acknowledged but takes effect at the next reset, so a board that has just
    // answered it is not there yet.
    EXPECT_FALSE(sim.board.inBootloader());
    ASSERT_EQ(sim.exchange(command(4)), only(acknowledgement(4, 0)));
    EXPECT_TRUE(sim.board.inBootloader());
}

TEST(Bootloader, AcknowledgesAndStoresFirmwareDataUntilReset) {
    SimulatedBoard sim;
    sim.exchange(command(8));
    sim.exchange(command(4));
    ASSERT_TRUE(sim.board.inBootloader());

    const std::vector<Bytes> image{firmwareData(1), firmwareData(2), firmwareData(3)};
    for (const auto& message : image) {
        EXPECT_EQ(sim.exchange(message), only(kFirmwareAcknowledgement));
    }
    EXPECT_EQ(sim.board.firmwareMessages(), image);

    ASSERT_EQ(sim.exchange(command(4)), only(acknowledgement(4, 0)));
    EXPECT_FALSE(sim.board.inBootloader());
    // Back outside, the same kind of message is neither answered nor added to the image.
    EXPECT_TRUE(sim.exchange(firmwareData(4)).empty());
    EXPECT_EQ(sim.board.firmwareMessages(), image);
}

TEST(Bootloader, LeavesEverythingButFirmwareDataAndResetUnanswered) {
    SimulatedBoard sim;
    sim.board.enterBootloader();
    const std::vector<Bytes> ignored{identityRequest(),
                                     readRequest(8),
                                     writeRequest(8, 3),
                                     command(9),
                                     command(8),
                                     command(0x23),
                                     sequenceData(0x24, 8, 1),
                                     {0xF0, 0x00, 0x21, 0x10, 0x01}}; // firmware data without end
    for (const auto& message : ignored) {
        EXPECT_TRUE(sim.exchange(message).empty()) << "message of " << message.size() << " bytes";
    }
    // Still the factory value: the write of 3 and the other ignored messages must leave no trace.
    EXPECT_EQ(sim.board.parameter(8), 10);
    EXPECT_TRUE(sim.board.firmwareMessages().empty());
    EXPECT_TRUE(sim.board.inBootloader());
}

TEST(Bootloader, StartsEachVisitWithNoFirmwareStored) {
    SimulatedBoard sim;
    sim.board.enterBootloader();
    sim.exchange(firmwareData(1));
    // Leaves, then enters again by the command pair; block 1 must be gone although the first entry
    // was made directly.
    sim.exchange(command(4));
    sim.exchange(command(8));
    sim.exchange(command(4));
    ASSERT_TRUE(sim.board.inBootloader());
    EXPECT_TRUE(sim.board.firmwareMessages().empty());
    EXPECT_EQ(sim.exchange(firmwareData(2)), only(kFirmwareAcknowledgement));
}

} // namespace
} // namespace quorvane::sim::test
