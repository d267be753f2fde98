/*
 * Drives the 2000-series sensor over its USB channel by writing short command byte sequences and
 * reading fixed-length replies. Open connects the channel and, on the first success, runs Init: a
 * connection reset, an unchecked echo, a power command, the "2000" settings section and the
 * sensor's memory. Later opens reset the connection again only after a stopped capture. Failures
 * go through Fail, which picks the error text, logs it under a step tag and returns the status.
 * Identify opens and closes the channel itself to read the sensor id, and the last letters of the
 * sensor id select the image geometry and the processing family.
 */
#include "hardware/Device2000.h"

#include <cctype>
#include <cstring>

#include "hardware/DeviceLog.h"
#include "hardware/DeviceStatus.h"
#include "hardware/SensorSettings.h"
#include "support/LastError.h"
#include "support/LogChannels.h"
#include "support/Translation.h"

namespace {

const char* const kReadMacTag = "Device2000::ReadMacID()::%s";

struct SensorSize {
    const char* name;
    std::uint32_t pixelsPerLine, lines;
    std::int32_t fullResolutionUnbinned;
    std::uint8_t binnedCode, unbinnedCode;
};
// There is one row for each size class A to D, indexed by the class number SetSensorSize receives.
// Each row holds the geometry, whether unbinned capture is full resolution, and the size byte sent
// in binned and unbinned mode.
constexpr SensorSize kSizeClasses[] = {{"A", 468, 578, 0, 0x27, 0x25},
                                       {"B", 578, 800, 0, 0x2B, 0x29},
                                       {"C", 890, 1420, 1, 0x2F, 0x2D},
                                       {"D", 1156, 1600, 1, 0x23, 0x21}};

} // namespace

Device2000::Device2000(std::unique_ptr<UsbIo> channel, std::string devicePath,
                       NotifyCallback notify, std::shared_ptr<const DeviceHost> host)
    : Device(std::move(channel), std::move(devicePath), notify, std::move(host)) {
    // Every listed property exists, empty, from construction on, before any settings are copied
    // in.
    for (const char* name : {"id", "device_name", "software_version", "cropping_on",
                             "capture_timeout", "flush_time", "binned"})
        properties_.Set(name, "");
}

Device2000::~Device2000() {
    Channel().Close();
}

std::int32_t Device2000::Send(std::initializer_list<std::uint8_t> bytes) {
    return Channel().WriteCommand(bytes.begin(), static_cast<std::uint32_t>(bytes.size()));
}

// Fail returns the status it was given, so callers can end with return Fail(...). The chosen text
// becomes the last error and is written to the capture log under the tag.
std::int32_t Device2000::Fail(std::int32_t status, const char* message, const char* tag) {
    // A sensor the system refused to open says why, not which step found it closed.
    if (std::string reason = Channel().OpenFailure(); status == kUsbNotOpen && !reason.empty())
        SetLastErrorText(reason);
    else
        SetTranslatedMessage(message);
    CaptureLog.Log(tag, LastErrorText().c_str());
    return status;
}

std::int32_t Device2000::Open() {
    LogStep("Device2000::Open()::Begin");
    LogStep("Device2000::Open()::USB Open");
    // A stopped capture can leave its replies unread and the sensor armed.
    const bool stopped = Channel().Stopped();
    // The stop flag was read first because opening ends the stopped state. A failed open returns
    // the channel's status unchanged.
    if (std::int32_t status = Channel().Open(devicePath_); status != kUsbOk)
        return status;
    if (initialized_ && stopped) {
        LogStep("Device2000::Open()::Reset");
        if (std::int32_t status = ResetConnection(); status != kDeviceOk)
            return status;
    }
    LogStep("Device2000::Open()::Init");
    // initialized_ is set only after Init succeeds, so a failed Init runs again in full on the
    // next Open. A first open needs no extra reset, because Init begins with one.
    if (!initialized_) {
        if (std::int32_t status = Init(); status != kDeviceOk)
            return status;
        initialized_ = true;
    }
    LogStep("Device2000::Open()::End");
    return kDeviceOk;
}

void Device2000::Close() {
    LogStep("Device2000::Close()::Begin");
    LogStep("Device2000::Close()::USB close");
    Channel().Close();
    LogStep("Device2000::Close()::End");
}

std::int32_t Device2000::Init() {
    LogStep("Device2000::Init()::Begin");
    LogStep("Device2000::Init()::InInit");
    if (std::int32_t status = ResetConnection(); status != kDeviceOk)
        return status;
    LogStep("Device2000::Init()::Echo");
    if (std::int32_t status = Echo(false); status != kDeviceOk)
        return status;
    codec_ = std::make_unique<Codec2000>();
    if (std::int32_t status = PowerCommand(1); status != kUsbOk)
        return Fail(status,
                    "The power command could not be sent to the hardware.  Please check the "
                    "hardware connection and then retry the operation.",
                    kInitTag);
    Host().Settings().CopyInto("2000", properties_);
    ApplyDefaults();
    // The property only: the id given by the device manager is what a sensor
    // without memory finds its device file by.
    properties_.Set("sensor_id", "");
    // Full resolution starts on, and SetSensorSize overwrites it from the binned state and the
    // size class.
    fullResolution_ = 1;
    LogStep("Device2000::Init()::GetSettingsFrom1WireMemory");
    if (std::int32_t status = GetSettingsFrom1WireMemory(); status != kDeviceOk)
        return status;
    LogStep("Device2000::Init()::End");
    return kDeviceOk;
}

// The pipes, then the sensor: nothing left to read and the sensor idle.
std::int32_t Device2000::ResetConnection() {
    // The channel is reset before the sensor command, and a failure in either one stops the
    // sequence with its own message.
    LogStep("Device2000::Init()::USB Reset");
    if (std::int32_t status = Channel().Reset(); status != kUsbOk)
        return Fail(status,
                    "The usb connection to the hardware could not be reset.  Please check the "
                    "hardware connection and then retry the operation.",
                    kInitTag);
    LogStep("Device2000::Init()::SensorReset");
    if (std::int32_t status = Reset(); status != kUsbOk)
        return Fail(status,
                    "The sensor could not be reset.  Please check the hardware connection and "
                    "then retry the operation.",
                    kInitTag);
    return kDeviceOk;
}

std::int32_t Device2000::Reset() {
    LogStep("Device2000::Reset()");
    return Send({0x0F});
}

std::int32_t Device2000::PowerCommand(std::uint8_t power) {
    LogStep("Device2000::PowerCommand()");
    return Send({0x08, power});
}

std::int32_t Device2000::CheckMemoryPresent(std::uint8_t& present) {
    LogStep("Device2000::CheckMemoryPresent()");
    // Failures here only set the message. ReadMacID's Fail then replaces that text and logs it,
    // while Identify keeps it.
    if (std::int32_t status = Send({0x02, 0xC0}); status != kUsbOk) {
        SetTranslatedMessage("Could not send a status check message to the hardware.  Please "
                             "check the hardware connection and then retry the operation.");
        return status;
    }
    std::uint8_t reply[kReplyLength] = {};
    if (std::int32_t status = Channel().ReadReply(reply); status != kUsbOk) {
        SetTranslatedMessage("Could not read the status from the hardware.  Please check the "
                             "hardware connection and then retry the operation.");
        return status;
    }
    // The first reply byte is the answer, and both Identify and ReadMacID treat only the value 1
    // as memory present.
    present = reply[0];
    return kDeviceOk;
}

std::int32_t Device2000::Echo(bool check) {
    LogStep("Device2000::CheckSensorID()::Echo");
    if (std::int32_t status = Send({0x0E, 0xAA, 0x55}); status != kUsbOk)
        return Fail(status,
                    "The hardware could not be pinged.  Please check the hardware connection "
                    "and then retry the operation.",
                    kInitTag);
    std::uint8_t reply[kReplyLength] = {};
    if (std::int32_t status = Channel().ReadReply(reply); status != kUsbOk)
        return Fail(status,
                    "The hardware's status could not be obtained.  Please check the hardware "
                    "connection and then retry the operation.",
                    kInitTag);
    // Unchecked, the echo proves only that the command went out and a reply came back, which is
    // how Init and Identify use it.
    if (!check)
        return kDeviceOk;
    const char* const unknownError =
        "An unknown hardware error was encountered trying to obtain the sensor ID.  Please "
        "check the hardware connection and then retry the operation.";
    // When checked, the reply must start with 0x8E and carry 0xAA and 0x55 in the next two bytes.
    // A 0xFF in the third byte is reported as a Xilinx error, and any other mismatch as an unknown
    // hardware error.
    if (reply[0] != 0x8E)
        return Fail(kUnknownReply,
                    "An unknown response was received from the hardware while trying to obtain "
                    "the sensor ID.  Please check the hardware connection and then retry the "
                    "operation.",
                    kCheckSensorIdTag);
    if (reply[1] != 0xAA)
        return Fail(kUnknownHardwareError, unknownError, kCheckSensorIdTag);
    if (reply[2] == 0xFF)
        return Fail(kXilinxError,
                    "A Xilinx error was received from the hardware while trying to obtain the "
                    "sensor ID.  Please check the hardware connection and then retry the "
                    "operation.",
                    kCheckSensorIdTag);
    if (reply[2] != 0x55)
        return Fail(kUnknownHardwareError, unknownError, kCheckSensorIdTag);
    return kDeviceOk;
}

std::int32_t Device2000::ReadMacID(std::uint8_t* buffer, std::size_t length) {
    LogStep("Device2000::ReadMacID()::Begin");
    std::uint8_t present = 0;
    if (std::int32_t status = CheckMemoryPresent(present); status != kDeviceOk)
        return Fail(status,
                    "Unable to access the memory on the hardware.  Please check the hardware "
                    "connection and then retry the operation.",
                    kReadMacTag);
    // Memory is read only when present. Any other answer fills the buffer with zeros and still
    // succeeds.
    if (present == 1) {
        if (std::int32_t status = Send({0x06}); status != kUsbOk)
            return Fail(status,
                        "Unable to send a command to obtain the MAC ID from the hardware.  "
                        "Please check the hardware connection and then retry the operation.",
                        kReadMacTag);
        if (std::int32_t status = Channel().ReadBulk(buffer, static_cast<std::uint32_t>(length));
            status != kUsbOk)
            return Fail(status,
                        "Unable to read MAC ID from the hardware.  Please check the hardware "
                        "connection and then retry the operation.",
                        kReadMacTag);
    } else {
        std::memset(buffer, 0, length);
    }
    LogStep("Device2000::ReadMacID()::End");
    return kDeviceOk;
}

bool Device2000::MACID_HasChanged() {
    LogStep("Device2000::MACID_HasChanged()");
    std::array<std::uint8_t, kMacLength> current{};
    // A sensor that cannot be asked keeps the settings it gave last.
    if (ReadMacID(current.data(), current.size()) != kDeviceOk || current == macId_)
        return false;
    // The new id is stored, so the next call compares against it and a given change returns true
    // only once.
    macId_ = current;
    return true;
}

std::uint8_t* Device2000::GetMemoryBuffer() {
    // The buffer is allocated once, zeroed, with kMemorySize + 1 bytes, and later calls return the
    // same storage.
    if (memory_.empty())
        memory_.assign(kMemorySize + 1, 0);
    return memory_.data();
}

std::int32_t Device2000::GetSensorSize() {
    if (sensorId_.empty())
        return kBadSizeClass;
    // The last letter, a to d in either case, maps to size class 0 to 3. An id ending in "c" gives
    // class 2, which is 890 pixels by 1420 lines.
    char last = static_cast<char>(std::tolower(static_cast<unsigned char>(sensorId_.back())));
    if (last < 'a' || last > 'd')
        return kBadSizeClass;
    SetSensorSize(last - 'a');
    return kDeviceOk;
}

std::int32_t Device2000::SetSensorSize(std::int32_t sizeClass) {
    if (sizeClass < 0 || sizeClass > 3)
        return kBadSizeClass;
    const SensorSize& size = kSizeClasses[sizeClass];
    sizeClass_ = sizeClass;
    pixelsPerLine_ = size.pixelsPerLine;
    linesPerFrame_ = size.lines;
    // Binning always clears full resolution. Unbinned, classes C and D set it and classes A and B
    // clear it.
    fullResolution_ = binned_ ? 0 : size.fullResolutionUnbinned;
    properties_.Set("sensor_size", size.name);
    properties_.Set("micron_resX", "22.5");
    properties_.Set("micron_resY", "22.5");
    // Only the size byte talks to the sensor, so its status is the result of the call. Class 3
    // unbinned sends 0x02 and then 0x21.
    return Send({0x02, binned_ ? size.binnedCode : size.unbinnedCode});
}

std::int32_t Device2000::ProcessingFamily() {
    // Ids of two characters or fewer give family 0. Otherwise an x or X just before the last
    // character gives family 2, so an id ending in "XC" yields 2.
    if (sensorId_.size() <= 2)
        return 0;
    char c = sensorId_[sensorId_.size() - 2];
    return c == 'x' || c == 'X' ? 2 : 0;
}

std::int32_t Device2000::Identify(char* buffer) {
    // The buffer is cleared first, so it is empty and terminated on every failure path. The
    // channel is opened here and, once open, closed at the end whichever step fails.
    std::memset(buffer, 0, kIdentifyBufferSize);
    if (std::int32_t status = Channel().Open(devicePath_); status != kUsbOk)
        return status;
    std::uint8_t present = 0;
    std::int32_t status = Channel().Reset();
    if (status == kUsbOk)
        status = Reset();
    if (status == kUsbOk)
        status = Echo(false);
    if (status == kDeviceOk)
        status = CheckMemoryPresent(present);
    // If memory is not reported present on the first query, it is asked a second time.
    if (status == kDeviceOk && present != 1)
        status = CheckMemoryPresent(present);
    // Without memory the call can succeed with an empty buffer. With memory, a negative result
    // from ParseDefectDataAddress becomes the status; otherwise up to 31 characters of the
    // memory's sensor id are copied, leaving the last byte zero.
    if (status == kDeviceOk && present == 1) {
        std::int32_t found = ParseDefectDataAddress();
        if (found < 0)
            status = found;
        else
            std::strncpy(buffer, memorySensorId_.c_str(), kIdentifyBufferSize - 1);
    }
    Channel().Close();
    return status;
}
