/*
 * Emulates usbdevfs sensors for umockdev: each EmulatedSensor answers the ioctls sent to its node,
 * and EmulatedBus adds each sensor to a testbed with a sysfs record and descriptors. A submitted
 * URB is served at once under the sensor's mutex. Bulk URBs go to the simulator's firmware by
 * endpoint unless an injected fault applies, and string control requests read the serial. The
 * result is queued until a reap takes it, in submission order, while silent URBs wait in a second
 * queue until discarded. After unplugging, every ioctl but a reap fails with ENODEV, while
 * completed URBs can still be reaped.
 */
#include "tests/usb/EmulatedUsb.h"

#include <linux/ioctl.h>
#include <linux/usbdevice_fs.h>
#include <sys/stat.h>
#include <umockdev.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace usb_testing {

namespace {

// Bulk URBs are routed by these endpoint addresses; the reply and image ones are IN endpoints.
constexpr std::uint8_t kCommandEndpoint = 0x01;
constexpr std::uint8_t kReplyEndpoint = 0x81;
constexpr std::uint8_t kImageEndpoint = 0x86;
// A reply URB must ask for exactly this many bytes, or it fails with EPROTO.
constexpr int kReplyLength = 64;
// Size of the setup packet at the start of a control URB's buffer; the descriptor is copied in
// after it.
constexpr int kSetupLength = 8;
// Only this index yields the serial; any other index but 0 yields a string descriptor with no
// text.
constexpr std::uint8_t kSerialIndex = 3;

// Device descriptor (vendor 7A1C, the product patched in, serial string 3),
// then one configuration with one interface and the four bulk endpoints.
std::string Descriptors(std::uint16_t productId) {
    // Four hex digits plus the terminator.
    char product[5];
    // The low byte is written first, so product 0x1005 becomes "0510".
    std::snprintf(product, sizeof product, "%02x%02x", productId & 0xFF, productId >> 8);
    return std::string("12010002000000401c7a") + product + "000101020301" + "09022e000101008032" +
           "0904000004ff000000" + "07050102000200" + "07058102000200" + "07050202000200" +
           "07058602000200";
}

// The string descriptor at the index: the language list or the serial.
std::vector<std::uint8_t> StringDescriptor(std::uint8_t index, const std::string& serial) {
    if (index == 0)
        return {4, 3, 0x09, 0x04};
    // The length byte is filled in once the text is added; the second byte marks a string
    // descriptor.
    std::vector<std::uint8_t> text{0, 3};
    if (index == kSerialIndex)
        for (char c : serial)
            text.insert(text.end(), {static_cast<std::uint8_t>(c), 0});
    text[0] = static_cast<std::uint8_t>(text.size());
    return text;
}

} // namespace

// Connects HandleIoctl to the handler's handle-ioctl signal with this sensor as user data;
// EmulatedBus::Plug attaches the handler to the node.
EmulatedSensor::EmulatedSensor(std::unique_ptr<simulator::SensorFirmware> firmware,
                               std::string serial)
    : firmware_(std::move(firmware)), serial_(std::move(serial)),
      handler_(umockdev_ioctl_base_new()) {
    g_signal_connect_after(handler_, "handle-ioctl", G_CALLBACK(&EmulatedSensor::HandleIoctl),
                           this);
}

// Drops the URB references still queued; each was taken when the URB was resolved at submit and is
// otherwise dropped when it is reaped.
EmulatedSensor::~EmulatedSensor() {
    for (Completed& done : completed_)
        umockdev_ioctl_data_unref(done.urb);
    for (Completed& waiting : unanswered_)
        umockdev_ioctl_data_unref(waiting.urb);
    g_object_unref(handler_);
}

// Replaces any fault already set for the same endpoint and URB number; numbers start at 1 because
// ServeBulk counts before it looks.
void EmulatedSensor::InjectFault(std::uint8_t endpoint, unsigned urbNumber, UrbFault fault) {
    std::lock_guard<std::mutex> lock(mutex_);
    faults_[{endpoint, urbNumber}] = fault;
}

// Counts every bulk URB that reached ServeBulk, faulted ones included; 0 for an endpoint never
// used.
unsigned EmulatedSensor::Urbs(std::uint8_t endpoint) const {
    std::lock_guard<std::mutex> lock(mutex_);
    auto found = urbs_.find(endpoint);
    return found == urbs_.end() ? 0 : found->second;
}

// How many CLEAR_HALT ioctls named this endpoint; 0 if none did.
unsigned EmulatedSensor::ClearedHalts(std::uint8_t endpoint) const {
    std::lock_guard<std::mutex> lock(mutex_);
    auto found = clearedHalts_.find(endpoint);
    return found == clearedHalts_.end() ? 0 : found->second;
}

bool EmulatedSensor::Unplugged() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return unplugged_;
}

// Only sets the flag; the remove uevent is sent by EmulatedBus::Unplug.
void EmulatedSensor::Unplug() {
    std::lock_guard<std::mutex> lock(mutex_);
    unplugged_ = true;
}

// Passes on to Handle whether it took the request.
int EmulatedSensor::HandleIoctl(UMockdevIoctlBase*, UMockdevIoctlClient* client, void* self) {
    return static_cast<EmulatedSensor*>(self)->Handle(client) ? TRUE : FALSE;
}

// Runs on umockdev's thread while the client waits in its ioctl.
bool EmulatedSensor::Handle(UMockdevIoctlClient* client) {
    // Tests read the counters and inject faults from their own thread while umockdev's thread
    // serves ioctls, so all state is used under this lock.
    std::lock_guard<std::mutex> lock(mutex_);
    const unsigned long request = umockdev_ioctl_client_get_request(client);
    // Reaps still go through after unplugging, so URBs already completed, including the one whose
    // fault unplugged the device, can be collected.
    if (unplugged_ && request != USBDEVFS_REAPURB && request != USBDEVFS_REAPURBNDELAY) {
        umockdev_ioctl_client_complete(client, -1, ENODEV);
        return true;
    }
    switch (request) {
    case USBDEVFS_GET_CAPABILITIES: {
        UMockdevIoctlData* arg = umockdev_ioctl_client_get_arg(client);
        // Resolves the caller's pointer argument into the client's memory so the capability word
        // can be written there.
        UMockdevIoctlData* caps = umockdev_ioctl_data_resolve(arg, 0, sizeof(guint32), nullptr);
        *reinterpret_cast<guint32*>(caps->data) =
            USBDEVFS_CAP_BULK_CONTINUATION | USBDEVFS_CAP_REAP_AFTER_DISCONNECT;
        umockdev_ioctl_data_unref(caps);
        umockdev_ioctl_client_complete(client, 0, 0);
        return true;
    }
    case USBDEVFS_CLEAR_HALT: {
        UMockdevIoctlData* arg = umockdev_ioctl_client_get_arg(client);
        UMockdevIoctlData* endpoint = umockdev_ioctl_data_resolve(arg, 0, sizeof(int), nullptr);
        // The argument points at an int holding the endpoint address; its low byte keys the count,
        // so a halt cleared on 0x81 counts under 0x81.
        ++clearedHalts_[static_cast<std::uint8_t>(*reinterpret_cast<int*>(endpoint->data))];
        umockdev_ioctl_data_unref(endpoint);
        umockdev_ioctl_client_complete(client, 0, 0);
        return true;
    }
    // Interface and driver-binding requests keep no state and succeed at once.
    case USBDEVFS_CLAIMINTERFACE:
    case USBDEVFS_RELEASEINTERFACE:
    case USBDEVFS_DISCONNECT:
    case USBDEVFS_CONNECT:
    case USBDEVFS_DISCONNECT_CLAIM:
        umockdev_ioctl_client_complete(client, 0, 0);
        return true;
    case USBDEVFS_SUBMITURB:
        Submit(client);
        return true;
    case USBDEVFS_REAPURB:
    case USBDEVFS_REAPURBNDELAY:
        Reap(client);
        return true;
    case USBDEVFS_DISCARDURB:
        Discard(client);
        return true;
    // Any other request is declined and left to umockdev.
    default:
        return false;
    }
}

// The URB is answered at once and waits to be reaped.
void EmulatedSensor::Submit(UMockdevIoctlClient* client) {
    UMockdevIoctlData* arg = umockdev_ioctl_client_get_arg(client);
    // The reference to the resolved URB is kept in a queue until the URB is reaped or the sensor
    // is destroyed.
    UMockdevIoctlData* urb = umockdev_ioctl_data_resolve(arg, 0, sizeof(usbdevfs_urb), nullptr);
    Completed done = Serve(urb);
    (done.status == -ETIMEDOUT ? unanswered_ : completed_).push_back(done);
    // The submit itself succeeds even when serving failed; the failure shows only in the status
    // the reap writes.
    umockdev_ioctl_client_complete(client, 0, 0);
}

EmulatedSensor::Completed EmulatedSensor::Serve(UMockdevIoctlData* urb) {
    auto* fields = reinterpret_cast<usbdevfs_urb*>(urb->data);
    // Resolves the URB's data buffer in the client's memory so the firmware reads or writes it in
    // place.
    UMockdevIoctlData* buffer = umockdev_ioctl_data_resolve(
        urb, G_STRUCT_OFFSET(usbdevfs_urb, buffer), fields->buffer_length, nullptr);
    auto* data = reinterpret_cast<std::uint8_t*>(buffer->data);
    // Control URBs keep status 0; a negative length from ServeControl is turned into EPIPE when
    // the URB is reaped.
    Completed done{urb, 0, 0};
    if (fields->type == USBDEVFS_URB_TYPE_CONTROL)
        done.length = ServeControl(data, fields->buffer_length);
    else
        done = ServeBulk(urb, data, fields->buffer_length);
    umockdev_ioctl_data_unref(buffer);
    return done;
}

EmulatedSensor::Completed EmulatedSensor::ServeBulk(UMockdevIoctlData* urb, std::uint8_t* data,
                                                    int length) {
    const std::uint8_t endpoint = reinterpret_cast<usbdevfs_urb*>(urb->data)->endpoint;
    // The count rises before the lookup, so the first URB on an endpoint is number 1, and faulted
    // URBs are counted too.
    auto fault = faults_.find({endpoint, ++urbs_[endpoint]});
    // From this URB on, every ioctl but a reap fails with ENODEV; this URB itself completes with
    // ESHUTDOWN.
    if (fault != faults_.end() && fault->second == UrbFault::Unplug) {
        unplugged_ = true;
        return {urb, -ESHUTDOWN, 0};
    }
    // Stall and Silent return before the firmware is called, so the sensor never sees these URBs.
    if (fault != faults_.end() && fault->second == UrbFault::Stall)
        return {urb, -EPIPE, 0};
    if (fault != faults_.end() && fault->second == UrbFault::Silent)
        return {urb, -ETIMEDOUT, 0};
    // By default the whole buffer counts as transferred.
    int delivered = length;
    if (endpoint == kCommandEndpoint) {
        firmware_->Command(data, static_cast<std::size_t>(length));
    } else if (endpoint == kReplyEndpoint) {
        // A reply read of any length but 64, or a false from the firmware, fails the URB with
        // EPROTO.
        if (length != kReplyLength || !firmware_->Reply(data))
            return {urb, -EPROTO, 0};
    } else if (endpoint == kImageEndpoint) {
        // The image endpoint reports the count the firmware gives, which may be less than the
        // buffer; no count fails the URB with EPROTO.
        std::optional<std::size_t> count = firmware_->BulkCount(data, length);
        if (!count)
            return {urb, -EPROTO, 0};
        delivered = static_cast<int>(*count);
    }
    // Short halves what the firmware delivered, so 64 becomes 32; it applies after the firmware
    // has run.
    if (fault != faults_.end() && fault->second == UrbFault::Short)
        delivered /= 2;
    return {urb, 0, delivered};
}

// GET_DESCRIPTOR of a string; anything else stalls.
int EmulatedSensor::ServeControl(std::uint8_t* setup, int length) {
    // Only a device-to-host GET_DESCRIPTOR for a string type is served; anything else returns -1,
    // which Reap reports as EPIPE.
    if (length < kSetupLength || setup[0] != 0x80 || setup[1] != 6 || setup[3] != 3)
        return -1;
    std::vector<std::uint8_t> text = StringDescriptor(setup[2], serial_);
    // The requested length is little-endian in setup bytes 6 and 7.
    int wanted = setup[6] | setup[7] << 8;
    // Copies the least of what was asked, what exists and the room after the setup packet: asking
    // 255 bytes of serial "A2000" in a 64-byte buffer copies 12.
    int count = std::min<int>({wanted, static_cast<int>(text.size()), length - kSetupLength});
    std::memcpy(setup + kSetupLength, text.data(), static_cast<std::size_t>(count));
    return count;
}

void EmulatedSensor::Reap(UMockdevIoctlClient* client) {
    // With nothing to reap the call fails at once, with EAGAIN or, after unplugging, ENODEV, so a
    // blocking reap never waits.
    if (completed_.empty()) {
        umockdev_ioctl_client_complete(client, -1, unplugged_ ? ENODEV : EAGAIN);
        return;
    }
    Completed done = completed_.front();
    completed_.pop_front();
    auto* fields = reinterpret_cast<usbdevfs_urb*>(done.urb->data);
    // A negative length means a control request that stalled.
    fields->status = done.length < 0 ? -EPIPE : done.status;
    fields->actual_length = done.length < 0 ? 0 : done.length;
    UMockdevIoctlData* arg = umockdev_ioctl_client_get_arg(client);
    // The reap argument is a pointer to a pointer; the URB is written back through it so the
    // caller learns which URB finished.
    UMockdevIoctlData* slot = umockdev_ioctl_data_resolve(arg, 0, sizeof(void*), nullptr);
    umockdev_ioctl_data_set_ptr(slot, 0, done.urb);
    umockdev_ioctl_data_unref(slot);
    // Drops the reference taken at submit; the URB leaves the sensor here.
    umockdev_ioctl_data_unref(done.urb);
    umockdev_ioctl_client_complete(client, 0, 0);
}

// A URB answered at submit waits to be reaped and cannot be taken back; an
// unanswered one is reaped as taken back.
void EmulatedSensor::Discard(UMockdevIoctlClient* client) {
    UMockdevIoctlData* arg = umockdev_ioctl_client_get_arg(client);
    // The argument holds the client-side URB address, matched against the client address of each
    // unanswered URB.
    const auto address = reinterpret_cast<gulong>(*reinterpret_cast<void**>(arg->data));
    auto found = std::find_if(unanswered_.begin(), unanswered_.end(), [&](const Completed& urb) {
        return urb.urb->client_addr == address;
    });
    // A URB answered at submit is not in this queue, so discarding it fails with EINVAL.
    if (found == unanswered_.end()) {
        umockdev_ioctl_client_complete(client, -1, EINVAL);
        return;
    }
    // The taken-back URB completes with ENOENT and is then reaped like any other.
    completed_.push_back({found->urb, -ENOENT, 0});
    unanswered_.erase(found);
    umockdev_ioctl_client_complete(client, 0, 0);
}

// Outside umockdev's preloaded environment the testbed would not stand in for the devices, so
// construction throws.
EmulatedBus::EmulatedBus() : testbed_(umockdev_testbed_new()) {
    if (!umockdev_in_mock_environment())
        throw std::runtime_error("run under umockdev-wrapper");
}

EmulatedBus::~EmulatedBus() {
    g_object_unref(testbed_);
}

// Port p gets device number p+1, so port 2 is bus/usb/001/003.
std::string EmulatedBus::NodeOf(unsigned port) {
    char node[32];
    std::snprintf(node, sizeof node, "bus/usb/001/%03u", port + 1);
    return node;
}

EmulatedSensor& EmulatedBus::Plug(unsigned port, std::uint16_t productId,
                                  std::unique_ptr<simulator::SensorFirmware> firmware,
                                  const std::string& serial) {
    // The sensor is made first so its ioctl handler is attached to the node before the device
    // record appears.
    auto sensor = std::make_unique<EmulatedSensor>(std::move(firmware), serial);
    const std::string node = NodeOf(port);
    umockdev_testbed_attach_ioctl(testbed_, ("/dev/" + node).c_str(), sensor->Handler(), nullptr);
    // The devnum attribute is the device number without padding, port plus one.
    const std::string number = std::to_string(port + 1);
    const std::string record =
        "P: " + SysfsPathOf(port) + "\nN: " + node + "\nE: SUBSYSTEM=usb\nE: DRIVER=usb\n" +
        "E: BUSNUM=001\nE: DEVNUM=" + node.substr(11) + "\nE: DEVNAME=/dev/" + node +
        "\nE: DEVTYPE=usb_device\n" +
        "A: bConfigurationValue=1\\n\nA: busnum=1\\n\nA: devnum=" + number +
        "\\n\nA: speed=480\\n\nH: descriptors=" + Descriptors(productId) + "\n";
    umockdev_testbed_add_from_string(testbed_, record.c_str(), nullptr);
    EmulatedSensor& plugged = *sensor;
    // Plugging a port again replaces and destroys the earlier sensor.
    sensors_[port] = std::move(sensor);
    return plugged;
}

// The sysfs path uses the port number itself, so port 2 is 1-2, the path the tests look for.
std::string EmulatedBus::SysfsPathOf(unsigned port) {
    return "/devices/pci0000:00/usb1/1-" + std::to_string(port);
}

void EmulatedBus::Unplug(unsigned port) {
    // at throws for a port never plugged; the sensor is marked before the remove uevent, so its
    // ioctls already fail when the system hears of the removal.
    sensors_.at(port)->Unplug();
    umockdev_testbed_uevent(testbed_, ("/sys" + SysfsPathOf(port)).c_str(), "remove");
}

// With every mode bit cleared, the node cannot be opened by a process without file-override
// capabilities.
void EmulatedBus::DenyAccess(unsigned port) {
    gchar* root = umockdev_testbed_get_root_dir(testbed_);
    std::string path = std::string(root) + "/dev/" + NodeOf(port);
    g_free(root);
    chmod(path.c_str(), 0);
}

} // namespace usb_testing
