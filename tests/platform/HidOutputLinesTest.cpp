// The one-byte HID adapters' output lines: which device ids are tried, what the held byte does
// when the adapter stops taking reports or is closed, and the real hidapi port without a device.

#include "platform/HidOutputLines.h"
#include "platform/HidOutputPort.h"
#include "support/FakeLines.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using orrinel::HidapiOutputPort;
using orrinel::HidOutputLines;
using orrinel::test::FakeHidPort;

namespace {

struct Rig {
    FakeHidPort* port = nullptr;
    std::unique_ptr<HidOutputLines> lines;
    Rig() {
        auto fake = std::make_unique<FakeHidPort>();
        port = fake.get();
        lines = std::make_unique<HidOutputLines>(std::move(fake));
    }
};

TEST(HidOutputLines, OpensTheFirstProductIdThatAnswersInOrder) {
    const struct {
        std::vector<std::uint16_t> absent;
        bool opened;
        std::vector<std::uint16_t> tried;
    } cases[] = {
        {{}, true, {0x9021}},
        {{0x9021}, true, {0x9021, 0x9026}}, // the later model
        {{0x9021, 0x9026}, false, {0x9021, 0x9026}},
    };
    for (const auto& c : cases) {
        Rig rig;
        rig.port->absentProducts = c.absent;
        EXPECT_EQ(rig.lines->open(0x134A, {0x9021, 0x9026}), c.opened) << c.tried.size();
        EXPECT_EQ(rig.lines->isOpen(), c.opened);
        EXPECT_EQ(rig.port->vendor, 0x134A);
        EXPECT_EQ(rig.port->productsTried, c.tried);
        EXPECT_TRUE(rig.port->writes.empty()); // opening sends nothing
    }
}

TEST(HidOutputLines, HeldByteFollowsChangesWhileTheAdapterRefusesThem) {
    Rig rig;
    ASSERT_TRUE(rig.lines->open(0x134A, {0x9022}));
    EXPECT_TRUE(rig.lines->set(0x08 | 0x01, true));
    EXPECT_TRUE(rig.lines->set(0x01, false));

    // Unplugged: every change and every refresh is refused, and says why.
    rig.port->failWrites = true;
    EXPECT_FALSE(rig.lines->set(0x20, true));
    EXPECT_FALSE(rig.lines->refresh());
    EXPECT_EQ(rig.lines->state(), 0x28);
    EXPECT_EQ(rig.lines->errorText(), "write failed");

    // Taking reports again: the next one carries every line as last asked for.
    rig.port->failWrites = false;
    EXPECT_TRUE(rig.lines->refresh());
    EXPECT_TRUE(rig.lines->reset());
    EXPECT_EQ(rig.port->writes, (std::vector<std::uint8_t>{0x09, 0x08, 0x28, 0x00}));
}

TEST(HidOutputLines, ClosedAdapterTakesNothingAndReopensWithEveryLineReleased) {
    Rig rig;
    ASSERT_TRUE(rig.lines->open(0x134A, {0x9022}));
    EXPECT_TRUE(rig.lines->set(0x30, true));
    rig.lines->close();
    EXPECT_FALSE(rig.lines->isOpen());
    EXPECT_FALSE(rig.lines->set(0x01, true));
    EXPECT_FALSE(rig.lines->refresh());
    EXPECT_EQ(rig.port->writes, std::vector<std::uint8_t>{0x30});

    ASSERT_TRUE(rig.lines->open(0x134A, {0x9022}));
    EXPECT_EQ(rig.lines->state(), 0);
    EXPECT_TRUE(rig.lines->set(0x04, true));
    EXPECT_EQ(rig.port->writes.back(), 0x04);
}

// No device has the reserved vendor id 0xFFFF: the real port says so and takes no report.
TEST(HidapiOutputPort, MissingDeviceIsReportedAndTakesNoReport) {
    HidapiOutputPort port;
    EXPECT_FALSE(port.write(0x01)); // never opened
    EXPECT_FALSE(port.open(0xFFFF, 0xFFFF));
    EXPECT_FALSE(port.isOpen());
    EXPECT_FALSE(port.errorText().isEmpty());
    EXPECT_FALSE(port.write(0x01));
    port.close(); // closing what never opened is harmless
    EXPECT_FALSE(port.isOpen());
}

} // namespace
