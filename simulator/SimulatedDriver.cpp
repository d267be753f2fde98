/*
 * Simulates the USB kernel driver behind simulated sensors. Attaching a device builds its
 * interface path, instance id and driver key, and registers a driver file for that key. Open maps
 * a handle to a path; Control records each request, chooses an injected or per-device fault, and
 * hands the request to Serve, which decodes the EZ-USB or CyUSB layout and lets Exchange pass it
 * to the sensor firmware. Every public entry takes the recursive mutex, and Attach, Open and
 * Control run PollDue first, so timed arrivals and removals are in effect before anything is
 * served.
 */
#include "simulator/SimulatedDriver.h"

#include <cstring>
#include <stdexcept>

#include "platform/Clock.h"
#include "simulator/Protocol.h"
#include "support/ByteFields.h"
#include "support/TextCase.h"
#include "support/TextFormat.h"

namespace simulator {

namespace {

using namespace protocol;

// A driver file's version resource: only the fixed file information.
class FixedVersion : public platform::VersionResource {
public:
    // The 52 zeroed bytes get four little-endian fields; the version packs major into the high
    // half, so major 3 and minor 4 give 0x00030004, written at offsets 8 and 16.
    FixedVersion(std::uint16_t major, std::uint16_t minor) : fixed_(52, 0) {
        StoreLittleEndian<std::uint32_t>(&fixed_[0], 0xFEEF04BD);
        StoreLittleEndian<std::uint32_t>(&fixed_[4], 0x00010000);
        std::uint32_t version = (std::uint32_t{major} << 16) | minor;
        StoreLittleEndian<std::uint32_t>(&fixed_[8], version);
        StoreLittleEndian<std::uint32_t>(&fixed_[16], version);
    }
    std::optional<std::string> QueryText(const std::string&) const override { return std::nullopt; }
    // Only the root sub-block yields the fixed information; any other sub-block gets an empty
    // vector.
    std::vector<std::uint8_t> QueryBytes(const std::string& subBlock) const override {
        return subBlock == "\\" ? fixed_ : std::vector<std::uint8_t>();
    }

private:
    std::vector<std::uint8_t> fixed_;
};

// A linear search of kPipes; nullptr for an unknown index, which DecodeTransfer turns into a
// rejected request.
const Pipe* PipeByIndex(std::uint32_t index) {
    for (const Pipe& pipe : kPipes)
        if (pipe.index == index)
            return &pipe;
    return nullptr;
}

// The CyUSB layout names the pipe by endpoint, so it is looked up by that field instead.
const Pipe* PipeByEndpoint(std::uint8_t endpoint) {
    for (const Pipe& pipe : kPipes)
        if (pipe.endpoint == endpoint)
            return &pipe;
    return nullptr;
}

// Default presence with only the family set, so the vendor id and description are the UsbPresence
// defaults.
UsbPresence PresenceOn(DriverFamily family) {
    UsbPresence presence;
    presence.family = family;
    return presence;
}

} // namespace

std::string SimulatedDriver::Attach(Sensor2000Config config, DriverFamily family) {
    return Attach(std::move(config), PresenceOn(family));
}

std::string SimulatedDriver::Attach(Sensor2000Config config, UsbPresence presence) {
    return Attach(std::make_unique<Sensor2000>(std::move(config)), kProduct2000,
                  std::move(presence));
}

std::string SimulatedDriver::AttachToviRay(SensorToviRayConfig config, DriverFamily family) {
    return AttachToviRay(std::move(config), PresenceOn(family));
}

std::string SimulatedDriver::AttachToviRay(SensorToviRayConfig config, UsbPresence presence) {
    return Attach(std::make_unique<SensorToviRay>(std::move(config)), kProductToviRay,
                  std::move(presence));
}

// With no sensor and product id 0, the device uses presence.productId or 0; Open refuses it and
// Existing throws for it.
std::string SimulatedDriver::AttachForeign(UsbPresence presence) {
    return Attach(nullptr, 0, std::move(presence));
}

// Paths and instance ids as the system forms them: the interface path in lower
// case behind a four-character prefix, the instance id in upper case.
std::string SimulatedDriver::Attach(std::unique_ptr<SensorFirmware> sensor, std::uint16_t productId,
                                    UsbPresence presence) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    // The position from 1 serves as the default serial and as the driver key suffix: the third
    // device gets serial "3" and key suffix "0003".
    auto index = static_cast<unsigned>(devices_.size() + 1);
    Attached device;
    device.productId = presence.productId.value_or(productId);
    std::string serial = presence.serial.empty() ? std::to_string(index) : presence.serial;
    device.path = ToLowerText(FormatText("\\\\?\\usb#vid_%04x&pid_%04x#%s#%s", presence.vendorId,
                                         device.productId, serial.c_str(), kUsbInterfaceClass));
    device.instanceId = ToUpperText(FormatText("USB\\VID_%04X&PID_%04X\\%s", presence.vendorId,
                                               device.productId, serial.c_str()));
    device.driverKey = FormatText("{36fc9e60-c465-11cf-8056-444553540000}\\%04u", index);
    device.sensor = std::move(sensor);
    // A device with an arrival time waits for PollDue to mark it arrived and announce it.
    device.arrived = !presence.arrivalTime;
    // A missing driver registers an empty file name, which DriverFileName and LoadFileVersion both
    // treat as no file.
    if (!presence.driverInstalled)
        SetDriverVersion(device.driverKey, "", 0, 0);
    else if (presence.family == DriverFamily::EzUsb)
        SetDriverVersion(device.driverKey, "ezusb.sys", 1, 2);
    else
        SetDriverVersion(device.driverKey, "cyusb.sys", 3, 4);
    // Moved only after the presence fields above have been read.
    device.presence = std::move(presence);
    devices_.push_back(std::move(device));
    // An immediate device is announced at once; PollDue then handles any timed device whose time
    // has already passed, and the timers start only if something timed is still pending.
    if (devices_.back().arrived)
        Arrive(devices_.back());
    PollDue();
    StartPollTimers();
    return devices_.back().path;
}

// A sensor plugged back in gets its old path: the newest device of the path.
SimulatedDriver::Attached* SimulatedDriver::Find(const std::string& path) {
    // Searching from the back returns the newest entry, since unplugged devices stay in the
    // vector. The comparison ignores case.
    for (auto device = devices_.rbegin(); device != devices_.rend(); ++device)
        if (EqualsIgnoringCase(device->path, path))
            return &*device;
    return nullptr;
}

SimulatedDriver::Attached& SimulatedDriver::Existing(const std::string& path) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    Attached* device = Find(path);
    // Plugged state is not checked, so tests can still reach an unplugged sensor's firmware;
    // foreign devices and unknown paths throw.
    if (device == nullptr || !device->sensor)
        throw std::invalid_argument("no simulated sensor at " + path);
    return *device;
}

SensorFirmware& SimulatedDriver::FirmwareAt(const std::string& path) {
    return *Existing(path).sensor;
}

Sensor2000& SimulatedDriver::SensorAt(const std::string& path) {
    // The reference dynamic_cast throws std::bad_cast when the sensor at the path is of the other
    // family.
    return dynamic_cast<Sensor2000&>(FirmwareAt(path));
}

SensorToviRay& SimulatedDriver::ToviRayAt(const std::string& path) {
    return dynamic_cast<SensorToviRay&>(FirmwareAt(path));
}

std::string SimulatedDriver::InstanceIdAt(const std::string& path) {
    return Existing(path).instanceId;
}

void SimulatedDriver::Unplug(const std::string& path) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (Attached* device = Find(path))
        Remove(*device);
}

void SimulatedDriver::InjectFault(std::uint32_t requestNumber, Fault fault) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    // Keyed by the driver-wide request number; a second fault for the same number replaces the
    // first.
    faults_[requestNumber] = fault;
}

void SimulatedDriver::SetDriverVersion(const std::string& driverKey, std::string fileName,
                                       std::uint16_t major, std::uint16_t minor) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    // The key is lowercased so look-ups ignore its case; a later call for the same key replaces
    // the entry.
    driverFiles_[ToLowerText(driverKey)] = {std::move(fileName), major, minor};
}

platform::DriverHandle SimulatedDriver::Open(const std::string& path) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    PollDue();
    Attached* device = Find(path);
    // 0 is the failure handle; the device needs firmware, must have arrived and still be plugged.
    if (device == nullptr || !device->sensor || !device->arrived || !device->plugged)
        return 0;
    platform::DriverHandle handle = nextHandle_++;
    // The handle keeps the stored path rather than a pointer, because Attach may grow devices_ and
    // move its elements.
    handles_[handle] = device->path;
    return handle;
}

void SimulatedDriver::Close(platform::DriverHandle handle) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (handles_.erase(handle) == 0)
        ++strayCloses_;
}

bool SimulatedDriver::Control(platform::DriverHandle handle, std::uint32_t code, const void* input,
                              std::uint32_t inputLength, void* output, std::uint32_t outputLength) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    PollDue();
    DriverRequest record;
    // Every request is numbered and recorded, even on a closed handle, so the numbers used by
    // InjectFault stay in step with what the caller sent.
    record.number = ++requestCount_;
    record.code = code;
    const auto* in = static_cast<const std::uint8_t*>(input);
    if (in != nullptr)
        record.input.assign(in, in + inputLength);
    record.outputLength = outputLength;
    auto open = handles_.find(handle);
    if (open == handles_.end())
        ++strayRequests_;
    // A closed handle or an unplugged device leaves the request unserved, and it is recorded as
    // failed.
    Attached* device = open == handles_.end() ? nullptr : Find(open->second);
    std::optional<Fault> fault = FaultFor(device, record.number);
    // The device is removed before it is served, so the faulted request already fails.
    if (device != nullptr && fault == Fault::Unplug)
        Remove(*device);
    if (device != nullptr && device->plugged) {
        record.succeeded = Serve(*device, code, in, inputLength, static_cast<std::uint8_t*>(output),
                                 outputLength, record, fault);
        // Runs after Serve because it needs the recorded pipe, data and outcome.
        NoteArming(*device, record);
    }
    requests_.push_back(std::move(record));
    return requests_.back().succeeded;
}

// A fault injected at the driver's request number, else the device's own failing request.
std::optional<Fault> SimulatedDriver::FaultFor(Attached* device, std::uint32_t requestNumber) {
    if (auto at = faults_.find(requestNumber); at != faults_.end())
        return at->second;
    // The device's own count rises once per request that reaches it here; with failingRequest 3,
    // its third such request fails.
    if (device != nullptr && ++device->requests == device->presence.failingRequest)
        return Fault::Fail;
    return std::nullopt;
}

// The first arming command starts the time to a planned removal.
void SimulatedDriver::NoteArming(Attached& device, const DriverRequest& record) {
    // An arming command is a successful three-byte write on the command pipe, made of the
    // sub-command byte and the arm byte. Only the first one sets armedAt, so re-arming does not
    // push the removal back.
    bool arming =
        record.succeeded && record.pipe == static_cast<std::int32_t>(kCommandPipe.index) &&
        record.data.size() == 3 && record.data[0] == kSubCommand && record.data[1] == kArmDetection;
    if (arming && !device.armedAt)
        device.armedAt = platform::CurrentClock().Milliseconds();
}

bool SimulatedDriver::Serve(Attached& device, std::uint32_t code, const std::uint8_t* input,
                            std::uint32_t inputLength, std::uint8_t* output,
                            std::uint32_t outputLength, DriverRequest& record,
                            std::optional<Fault> fault) {
    // The reset code depends on the family. A reset carries no data and leaves record.pipe at -1;
    // only Fault::Fail stops it, and any other fault is ignored.
    bool reset = device.presence.family == DriverFamily::EzUsb ? code == kEzUsbResetRequest
                                                               : code == kCyUsbResetRequest;
    if (reset) {
        if (inputLength != 0 || outputLength != 0 || fault == Fault::Fail)
            return false;
        device.sensor->ResetConnection();
        return true;
    }
    std::optional<Transfer> transfer =
        DecodeTransfer(device.presence.family, code, input, inputLength, output, outputLength);
    if (!transfer)
        return false;
    record.pipe = static_cast<std::int32_t>(transfer->pipe->index);
    // Only writes record their bytes; read data is not kept.
    if (!transfer->pipe->in)
        record.data.assign(transfer->data, transfer->data + transfer->length);
    return Exchange(*device.sensor, *transfer, fault);
}

// EZ-USB: the pipe as 4 input bytes, the data as the output buffer. CyUSB: one
// record of the 38-byte header and the data, sent in and out.
std::optional<SimulatedDriver::Transfer>
SimulatedDriver::DecodeTransfer(DriverFamily family, std::uint32_t code, const std::uint8_t* input,
                                std::uint32_t inputLength, std::uint8_t* output,
                                std::uint32_t outputLength) {
    if (family == DriverFamily::EzUsb) {
        // EZ-USB: four input bytes give the little-endian pipe index, and the output buffer
        // carries the data in either direction.
        if (code != kEzUsbTransferRequest || inputLength != 4 || input == nullptr ||
            output == nullptr || outputLength == 0)
            return std::nullopt;
        const Pipe* pipe = PipeByIndex(LoadLittleEndian<std::uint32_t>(input));
        if (pipe == nullptr)
            return std::nullopt;
        return Transfer{pipe, output, outputLength};
    }
    // CyUSB: one buffer is passed as both input and output. Its header's offset field must equal
    // the header length, and its length field must equal what follows: header length plus 64 bytes
    // needs 64 in that field.
    if (code != kCyUsbTransferRequest || input == nullptr || output == nullptr ||
        inputLength < kCyUsbHeaderLength || outputLength != inputLength || input != output)
        return std::nullopt;
    const Pipe* pipe = PipeByEndpoint(input[kCyUsbEndpointOffset]);
    if (pipe == nullptr ||
        LoadLittleEndian<std::uint32_t>(&input[kCyUsbBufferOffsetField]) != kCyUsbHeaderLength ||
        LoadLittleEndian<std::uint32_t>(&input[kCyUsbBufferLengthField]) !=
            inputLength - kCyUsbHeaderLength)
        return std::nullopt;
    // Every byte in front of the endpoint field must be zero.
    for (std::uint32_t i = 0; i < kCyUsbEndpointOffset; ++i)
        if (input[i] != 0)
            return std::nullopt;
    return Transfer{pipe, output + kCyUsbHeaderLength, inputLength - kCyUsbHeaderLength};
}

bool SimulatedDriver::Exchange(SensorFirmware& sensor, const Transfer& transfer,
                               std::optional<Fault> fault) {
    // A failed write never reaches the sensor; a failed read loses what the sensor sent.
    if (!transfer.pipe->in) {
        // Only command-pipe writes reach the firmware; writes to any other out pipe succeed and
        // are dropped.
        if (transfer.pipe->index == kCommandPipe.index && fault != Fault::Fail)
            sensor.Command(transfer.data, transfer.length);
        return fault != Fault::Fail;
    }
    std::vector<std::uint8_t> received(transfer.length);
    bool delivered = false;
    // A reply read must be exactly kReplyLength bytes. A zero-length bulk read succeeds without
    // asking the firmware.
    if (transfer.pipe->index == kReplyPipe.index)
        delivered = transfer.length == kReplyLength && sensor.Reply(received.data());
    else
        delivered = transfer.length == 0 || sensor.Bulk(received.data(), transfer.length);
    // The firmware has already given up its reply or bulk data, so a failing read loses it.
    if (!delivered || fault == Fault::Fail)
        return false;
    if (fault == Fault::Foreign)
        for (std::size_t i = 0; i < received.size(); ++i)
            received[i] = static_cast<std::uint8_t>(0x82 + 31 * i);
    // The scratch buffer starts zeroed and is copied in full, so the unfilled tail of a short bulk
    // read reaches the caller as zeros. Fault::Short copies one byte and leaves the rest
    // untouched.
    std::size_t count =
        fault == Fault::Short ? std::min<std::size_t>(1, received.size()) : received.size();
    if (count != 0)
        std::memcpy(transfer.data, received.data(), count);
    return true;
}

std::optional<std::string> SimulatedDriver::DriverFileName(const std::string& driverKey) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    auto at = driverFiles_.find(ToLowerText(driverKey));
    // An entry with an empty name, as registered for a missing driver, counts as no file.
    if (at == driverFiles_.end() || at->second.name.empty())
        return std::nullopt;
    return at->second.name;
}

std::unique_ptr<platform::VersionResource>
SimulatedDriver::LoadFileVersion(const std::string& path) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    // Matches the path, ignoring case, against the Drivers folder under WindowsDirectory, for
    // example C:\windows\System32\Drivers\cyusb.sys. The first key in map order whose file matches
    // wins.
    for (const auto& [key, file] : driverFiles_) {
        std::string expected = WindowsDirectory() + "\\System32\\Drivers\\" + file.name;
        if (!file.name.empty() && EqualsIgnoringCase(path, expected))
            return std::make_unique<FixedVersion>(file.major, file.minor);
    }
    return nullptr;
}

} // namespace simulator
