#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "simulator/SensorFirmware.h"

typedef struct _UMockdevTestbed UMockdevTestbed;
typedef struct _UMockdevIoctlBase UMockdevIoctlBase;
typedef struct _UMockdevIoctlData UMockdevIoctlData;
typedef struct _UMockdevIoctlClient UMockdevIoctlClient;

namespace usb_testing {

// What an emulated device does to one bulk URB instead of serving it.
enum class UrbFault {
    Stall,  // completes with a stall; the sensor never sees it
    Short,  // an IN URB delivers half of what the sensor sent
    Unplug, // the device is gone from this URB on
    Silent, // never answered, until it is taken back
};

// One sensor behind an emulated usbdevfs node: the bulk URBs on its four
// endpoints reach the simulator's firmware, a string request reads its serial.
class EmulatedSensor {
public:
    explicit EmulatedSensor(std::unique_ptr<simulator::SensorFirmware> firmware,
                            std::string serial);
    ~EmulatedSensor();
    EmulatedSensor(const EmulatedSensor&) = delete;
    EmulatedSensor& operator=(const EmulatedSensor&) = delete;

    simulator::SensorFirmware& Firmware() { return *firmware_; }
    // The fault for the URB with this number (from 1) on the endpoint.
    void InjectFault(std::uint8_t endpoint, unsigned urbNumber, UrbFault fault);
    unsigned Urbs(std::uint8_t endpoint) const;
    unsigned ClearedHalts(std::uint8_t endpoint) const;
    bool Unplugged() const;
    void Unplug();
    UMockdevIoctlBase* Handler() const { return handler_; }

private:
    struct Completed {
        UMockdevIoctlData* urb;
        int status;
        int length;
    };
    static int HandleIoctl(UMockdevIoctlBase*, UMockdevIoctlClient* client, void* self);
    bool Handle(UMockdevIoctlClient* client);
    void Submit(UMockdevIoctlClient* client);
    Completed Serve(UMockdevIoctlData* urb);
    Completed ServeBulk(UMockdevIoctlData* urb, std::uint8_t* data, int length);
    int ServeControl(std::uint8_t* setup, int length);
    void Reap(UMockdevIoctlClient* client);
    void Discard(UMockdevIoctlClient* client);

    std::unique_ptr<simulator::SensorFirmware> firmware_;
    std::string serial_;
    UMockdevIoctlBase* handler_;
    mutable std::mutex mutex_;
    std::deque<Completed> completed_;
    std::deque<Completed> unanswered_;
    std::map<std::pair<std::uint8_t, unsigned>, UrbFault> faults_;
    std::map<std::uint8_t, unsigned> urbs_;
    std::map<std::uint8_t, unsigned> clearedHalts_;
    bool unplugged_ = false;
};

// A umockdev test bed with sensors on bus 1, one port each.
class EmulatedBus {
public:
    EmulatedBus();
    ~EmulatedBus();
    EmulatedBus(const EmulatedBus&) = delete;
    EmulatedBus& operator=(const EmulatedBus&) = delete;

    // Plugs the sensor into the port; returns it for faults and checks.
    EmulatedSensor& Plug(unsigned port, std::uint16_t productId,
                         std::unique_ptr<simulator::SensorFirmware> firmware,
                         const std::string& serial);
    // The device leaves the port: its URBs fail and the system hears of it.
    void Unplug(unsigned port);
    // The port's node refuses to be opened, as for a user without the rule.
    void DenyAccess(unsigned port);

private:
    static std::string NodeOf(unsigned port);
    static std::string SysfsPathOf(unsigned port);

    UMockdevTestbed* testbed_;
    std::map<unsigned, std::unique_ptr<EmulatedSensor>> sensors_;
};

} // namespace usb_testing
