/*
 * Exercises the two USB channel classes against a simulated driver that the fixture installs as
 * the platform's USB driver. The tests check the request codes and bytes each channel sends, and
 * the codes it returns before opening, after closing or stopping, and on refused pipes. The
 * simulator records each request with its code, input, data and output length, and counts open
 * handles and stray closes or requests. Tests therefore clear the record after Open and compare
 * what follows request by request. CreateUsbIo is checked for choosing a channel class from the
 * driver version stored under a key, and channels are checked to stay bound to the driver that was
 * current when they were made.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "hardware/UsbIo.h"
#include "simulator/SimulatedDriver.h"
#include "support/ByteFields.h"

namespace {

using simulator::DriverFamily;

class UsbIoTest : public ::testing::Test {
protected:
    // Each test gets a fresh simulator, since gtest builds a new fixture per test. Clearing it in
    // TearDown keeps later code from reaching this test's driver.
    void SetUp() override { platform::SetUsbDriver(driver); }
    void TearDown() override { platform::SetUsbDriver(nullptr); }

    std::shared_ptr<simulator::SimulatedDriver> driver =
        std::make_shared<simulator::SimulatedDriver>();
};

TEST_F(UsbIoTest, EzUsbRequestsCarryThePipeAsFourBytesAndCheckPipesInOrder) {
    std::string path = driver->Attach({}, DriverFamily::EzUsb);
    EzUsbIo io;
    std::uint8_t buffer[64] = {};
    // Before Open, Read returns -4097. Reset returns -4104, the same code a stopped channel gives
    // further below.
    EXPECT_EQ(io.Read(1, buffer, 64), -4097);
    EXPECT_EQ(io.Reset(), -4104); // not checked for a handle
    ASSERT_EQ(io.Open(path), 0);
    // Open's own requests are dropped so the indices below count from the first transfer.
    driver->ClearRequests();

    EXPECT_EQ(io.Read(0, buffer, 0), 0); // length 0 answers before the pipe
    // Pipe 0 is refused for reading and pipe 1 for writing, both with -4098, and neither refused
    // call reaches the driver.
    EXPECT_EQ(io.Read(0, buffer, 4), -4098);
    EXPECT_EQ(io.Write(1, buffer, 0), -4098);
    EXPECT_EQ(io.Write(0, buffer, 0), 0);
    EXPECT_TRUE(driver->Requests().empty());

    const std::uint8_t echo[] = {0x0E, 0xAA, 0x55};
    ASSERT_EQ(io.WriteCommand(echo, 3), 0);
    ASSERT_EQ(io.ReadReply(buffer), 0);
    ASSERT_EQ(driver->Requests().size(), 2u);
    const auto& write = driver->Requests()[0];
    EXPECT_EQ(write.code, 0x0022204Eu);
    // The pipe number travels as four little-endian input bytes: pipe 0 for the command write and
    // pipe 1 for the reply read. The read asks for the whole 64-byte buffer.
    EXPECT_EQ(write.input, (std::vector<std::uint8_t>{0, 0, 0, 0}));
    EXPECT_EQ(write.data, (std::vector<std::uint8_t>{0x0E, 0xAA, 0x55}));
    const auto& read = driver->Requests()[1];
    EXPECT_EQ(read.input, (std::vector<std::uint8_t>{1, 0, 0, 0}));
    EXPECT_EQ(read.outputLength, 64u);
    // The simulated reply starts with 0x8E and keeps 0x55 from the echoed command at index 2.
    EXPECT_EQ(buffer[0], 0x8E);
    EXPECT_EQ(buffer[2], 0x55);
}

TEST_F(UsbIoTest, CyUsbWrapsEveryTransferInTheHeaderRecord) {
    std::string path = driver->Attach({}, DriverFamily::CyUsb);
    CyUsbIo io;
    // Unlike EzUsbIo, a CyUsbIo Reset before Open returns -4097.
    EXPECT_EQ(io.Reset(), -4097);
    ASSERT_EQ(io.Open(path), 0);
    driver->ClearRequests();
    std::uint8_t buffer[64] = {};
    // Pipe 3 is refused for writing, and no request is recorded.
    EXPECT_EQ(io.Write(3, buffer, 1), -4098);
    EXPECT_TRUE(driver->Requests().empty());

    const std::uint8_t memoryPresent[] = {0x02, 0xC0};
    ASSERT_EQ(io.WriteCommand(memoryPresent, 2), 0);
    ASSERT_EQ(io.ReadReply(buffer), 0);
    EXPECT_EQ(buffer[0], 1);
    // A zero-length read still goes to the driver, as a bare header.
    EXPECT_EQ(io.ReadBulk(buffer, 0), 0);
    ASSERT_EQ(driver->Requests().size(), 3u);

    const auto& write = driver->Requests()[0].input;
    // Each transfer sits inside a 38-byte header record. Writing 2 command bytes makes 38 + 2 = 40
    // input bytes, with 38 stored little-endian at offset 30, the data length 2 at offset 34, and
    // the data from offset 38.
    ASSERT_EQ(write.size(), 40u);
    EXPECT_EQ(driver->Requests()[0].code, 0x00220024u);
    EXPECT_TRUE(std::all_of(write.begin(), write.begin() + 13, [](auto b) { return b == 0; }));
    EXPECT_EQ(write[13], 0x01);
    EXPECT_EQ(LoadLittleEndian<std::uint32_t>(&write[30]), 38u);
    EXPECT_EQ(LoadLittleEndian<std::uint32_t>(&write[34]), 2u);
    EXPECT_EQ(write[38], 0x02);
    EXPECT_EQ(write[39], 0xC0);
    // Byte 13 of the header differs per transfer: 0x01 for the command write, 0x81 for the reply
    // read and 0x86 for the bulk read. The reply read asks for the header plus the 64-byte buffer,
    // 38 + 64 = 102 bytes.
    EXPECT_EQ(driver->Requests()[1].input[13], 0x81);
    EXPECT_EQ(driver->Requests()[1].outputLength, 38u + 64u);
    EXPECT_EQ(driver->Requests()[2].input.size(), 38u);
    EXPECT_EQ(driver->Requests()[2].input[13], 0x86);

    ASSERT_EQ(io.Reset(), 0);
    // After Open, Reset reaches the driver under its own request code.
    EXPECT_EQ(driver->Requests().back().code, 0x00220030u);
}

TEST_F(UsbIoTest, AFailedOpenLeavesTheChannelClosedUntilAGoodOne) {
    std::string path = driver->Attach({}, DriverFamily::EzUsb);
    EzUsbIo io;
    // A path the simulator has no device for fails with -4096 and leaves the channel closed.
    EXPECT_EQ(io.Open("\\\\?\\usb#vid_7a1c&pid_2000#absent#{x}"), -4096);
    EXPECT_FALSE(io.IsOpen());
    EXPECT_EQ(io.Open(path), 0);
    EXPECT_EQ(io.Open(path), 0); // reopening closes the old handle first
    // The repeated Open left exactly one handle, and Close releases it.
    EXPECT_EQ(driver->OpenHandles(), 1u);
    io.Close();
    EXPECT_EQ(driver->OpenHandles(), 0u);
}

TEST_F(UsbIoTest, TheDriverVersionChoosesTheChannel) {
    driver->SetDriverVersion("{k}\\0001", "ezusb.sys", 1, 7);
    driver->SetDriverVersion("{k}\\0002", "cyusb.sys", 3, 0);
    driver->SetDriverVersion("{k}\\0003", "other.sys", 2, 0);
    driver->SetDriverVersion("{k}\\0004", "", 1, 0);
    // The key lookup ignores case, and an unknown key gives every part as 0xFFFF.
    EXPECT_EQ(GetDriverVersion("{K}\\0001").parts, (std::array<std::uint16_t, 4>{1, 7, 0, 0}));
    EXPECT_EQ(GetDriverVersion("{k}\\0009").parts,
              (std::array<std::uint16_t, 4>{0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF}));

    // The driver file name chooses the class: ezusb.sys gives EzUsbIo for product 0x2000, and
    // cyusb.sys gives CyUsbIo for 0x1005. Another file name, or an empty one, gives none.
    EXPECT_NE(dynamic_cast<EzUsbIo*>(CreateUsbIo(0x2000, "{k}\\0001").get()), nullptr);
    EXPECT_NE(dynamic_cast<CyUsbIo*>(CreateUsbIo(0x1005, "{k}\\0002").get()), nullptr);
    EXPECT_EQ(CreateUsbIo(0x2000, "{k}\\0003"), nullptr);
    EXPECT_EQ(CreateUsbIo(0x2000, "{k}\\0004"), nullptr); // no "NTMPDriver" value
    // The same ezusb.sys key yields no channel for product 0x1600.
    EXPECT_EQ(CreateUsbIo(0x1600, "{k}\\0001"), nullptr);
    driver->SetWow64(true);
    // With Wow64 set, a key naming another driver file yields a CyUsbIo.
    EXPECT_NE(dynamic_cast<CyUsbIo*>(CreateUsbIo(0x2000, "{k}\\0003").get()), nullptr);
}

TEST_F(UsbIoTest, AChannelKeepsTheDriverItWasCreatedWithWhateverIsInstalledLater) {
    std::string path = driver->Attach({}, DriverFamily::EzUsb);
    std::unique_ptr<UsbIo> io = CreateUsbIo(0x2000, "{36fc9e60-c465-11cf-8056-444553540000}\\0001");
    ASSERT_NE(io, nullptr);
    ASSERT_EQ(io->Open(path), 0);
    // The new simulator has a device at the same path, so a request that followed the platform
    // driver would be counted there.
    auto next = std::make_shared<simulator::SimulatedDriver>();
    next->Attach({}, DriverFamily::EzUsb); // the same path on the new driver
    platform::SetUsbDriver(next);
    const std::uint8_t echo[] = {0x0E, 0xAA, 0x55};
    EXPECT_EQ(io->WriteCommand(echo, 3), 0);
    io->Close();
    // The write and the close both went to the original driver, and the new one saw nothing.
    EXPECT_EQ(driver->RequestCount(), 1u);
    EXPECT_EQ(driver->OpenHandles(), 0u);
    EXPECT_EQ(next->RequestCount(), 0u);
}

} // namespace

TEST_F(UsbIoTest, AChannelClosedFromAnotherThreadClosesItsHandleOnceAndNeverReusesIt) {
    std::string path = driver->Attach({}, DriverFamily::CyUsb);
    CyUsbIo io;
    // Twenty rounds give the close many chances to land in the middle of a request.
    for (int round = 0; round < 20; ++round) {
        ASSERT_EQ(io.Open(path), 0);
        std::atomic<bool> closed{false};
        std::thread requests([&] {
            std::uint8_t reply[64];
            // Requests race with the close: each one finds the handle or -4097.
            while (!closed)
                io.Read(1, reply, sizeof reply);
            // Once Close has returned and closed is set, every read must find the channel closed.
            EXPECT_EQ(io.Read(1, reply, sizeof reply), -4097);
        });
        // A second Close on a closed channel is allowed. The stray-close count at the end shows
        // the handle was closed only once.
        io.Close();
        io.Close();
        closed = true;
        requests.join();
        EXPECT_EQ(driver->OpenHandles(), 0u);
    }
    // No round closed a handle twice or sent a request on a handle after its close.
    EXPECT_EQ(driver->StrayCloses(), 0u);
    EXPECT_EQ(driver->StrayRequests(), 0u);
}

TEST_F(UsbIoTest, AStoppedChannelFailsEveryRequestWithoutTheDriverUntilOpenedAgain) {
    std::string path = driver->Attach({}, DriverFamily::EzUsb);
    EzUsbIo io;
    ASSERT_EQ(io.Open(path), 0);
    driver->ClearRequests();
    // Stop leaves the handle open, but Read, Write and Reset then return -4104 and send nothing to
    // the driver.
    io.Stop();
    std::uint8_t buffer[64] = {};
    EXPECT_EQ(io.Read(1, buffer, 64), -4104);
    EXPECT_EQ(io.Write(0, buffer, 2), -4104);
    EXPECT_EQ(io.Reset(), -4104);
    EXPECT_TRUE(driver->Requests().empty());
    EXPECT_TRUE(io.IsOpen()); // closed only by its owner
    // Opening again clears the stopped state and replaces the handle. This leaves one handle open
    // and closes none twice.
    ASSERT_EQ(io.Open(path), 0);
    EXPECT_FALSE(io.Stopped());
    EXPECT_EQ(io.Reset(), 0);
    EXPECT_EQ(driver->OpenHandles(), 1u);
    EXPECT_EQ(driver->StrayCloses(), 0u);
}
