/*
 * Runs one capture on the sensor. It loads settings from the sensor memory, sends the threshold,
 * integration time and flush commands, and waits out the flush with progress reports. It then sets
 * the detection level and polls the status until an exposure is reported. The exposed frame is
 * read first, then the dark frame after its own status. WaitForCcdStatus is the single polling
 * loop. It also sends any trigger the host requested. AbortCapture uses it to drain a sensor that
 * timed out, so its frames are not left in the channel.
 */
#include <algorithm>
#include <iterator>

#include "hardware/Device2000.h"
#include "hardware/DeviceLog.h"
#include "hardware/DeviceStatus.h"
#include "platform/Clock.h"
#include "support/LastError.h"
#include "support/LogChannels.h"
#include "support/Translation.h"

namespace {

// Format used by Fail and the capture log, with the message text filling %s.
const char* const kCaptureTag = "Device2000::CaptureImage()::%s";
const char* const kTimedOut = "The hardware timed-out waiting for x-ray exposure or was unplugged.";
// Milliseconds slept before each status reply is read.
constexpr unsigned kStatusPoll = 100;
// A dark frame takes at most the integration time and its read-out; a sensor
// that never reports one must not hold the capture thread for ever.
constexpr std::int32_t kDarkFrameTimeout = 60000;
// First byte every valid status reply must carry.
constexpr std::uint8_t kStatusReply = 0x83;

platform::Clock& Clock() {
    return platform::CurrentClock();
}

} // namespace

// The steps run in a fixed order: memory settings, capture parameters, flush wait, detection
// level, the ToviRay wait, then the frames. Any failing step returns its status at once.
std::int32_t Device2000::CaptureImage() {
    LogStep("Device2000::CaptureImage()::Begin");
    LogStep("Device2000::CaptureImage()::GetSettingsFrom1WireMemory");
    if (std::int32_t status = GetSettingsFrom1WireMemory(); status != kDeviceOk)
        return status;
    LogStep("Device2000::CaptureImage()::Setting parameters");
    if (std::int32_t status = SetCaptureParameters(); status != kDeviceOk)
        return status;
    // A negative flush time from the settings would read as weeks of waiting.
    std::uint32_t wait = static_cast<std::uint32_t>(std::max(0, flushTime_));
    // With the default flush time of 5000 the 2000 family waits 8000 ms, reported in 40 steps of
    // 200 ms.
    if (familyKey_ == "2000" && Host().ExtendedFlushTimes())
        wait += 3000;
    CaptureLog.Log("Device2000::CaptureImage()::Wait(%lu)", static_cast<unsigned long>(wait));
    PrepareWait(wait, 200, "Preparing sensor.", 2);
    LogStep("Device2000::CaptureImage()::DetectExposure");
    // A sensitivity outside 1..7 sends no detection command.
    if (sensitivity_ >= 1 && sensitivity_ <= 7) {
        // Sensitivity 4 gives level 0x40, and 7 gives 0x70.
        auto level = static_cast<std::uint8_t>(0x10 * sensitivity_);
        if (std::int32_t status = Send({0x02, 0x20, level}); status != kUsbOk)
            return Fail(status,
                        "The x-ray detection exposure could not be set.  Please check the "
                        "hardware connection and then retry the operation.",
                        kCaptureTag);
    }
    // ToviRay waits a further 1500 ms, reported in 15 steps of 100 ms.
    if (familyKey_ == "TOVIRAY") {
        CaptureLog.Log("Device2000::CaptureImage()::Additional Wait(%lu)", 1500ul);
        PrepareWait(1500, 100, "Waiting.", 100);
    }
    return ReadFrames();
}

std::int32_t Device2000::SetCaptureParameters() {
    // The threshold is sent as one byte; SetProperty keeps it within 1..255.
    if (std::int32_t status = Send({0x05, static_cast<std::uint8_t>(threshold_)}); status != kUsbOk)
        return Fail(status,
                    "The x-ray detection threshold could not be set.  Please check the hardware "
                    "connection and then retry the operation.",
                    kCaptureTag);
    // The integration time is sent high byte first: 300 becomes 0x01, 0x2C.
    if (std::int32_t status = Send({0x04, static_cast<std::uint8_t>(integrationTime_ >> 8),
                                    static_cast<std::uint8_t>(integrationTime_)});
        status != kUsbOk)
        return Fail(status,
                    "The x-ray integration time could not be set.  Please check the hardware "
                    "connection and then retry the operation.",
                    kCaptureTag);
    if (std::int32_t status = Send({0x02, 0x70}); status != kUsbOk)
        return Fail(status,
                    "The hardware could not be flushed.  Please check the hardware connection "
                    "and then retry the operation.",
                    kCaptureTag);
    return kDeviceOk;
}

// Progress in n = wait / step steps while the user has not cancelled, then 100 %.
void Device2000::PrepareWait(std::uint32_t milliseconds, std::uint32_t step, const char* text,
                             std::int32_t kind) {
    // A step must be nonzero, since the wait is divided by it. For example, 5000 ms in steps of
    // 200 gives 25 reports of 0, 4, … 96, then 100. A wait shorter than one step gives only the
    // final 100.
    std::uint32_t steps = milliseconds / step;
    // Cancelling or a stopped channel ends the waiting early, but the 100 % report still follows.
    for (std::uint32_t i = 0; i < steps && !Host().UserTerminated() && !Channel().Stopped(); ++i) {
        Notify(text, kind, static_cast<std::int32_t>(100 * i / steps));
        Clock().Sleep(step);
    }
    Notify(text, kind, 100);
}

// The exposure, then the exposed frame, the dark frame's wait and the dark frame.
std::int32_t Device2000::ReadFrames() {
    // Binned large sensors accept one more status code for each frame: 0x30 for the exposure and
    // 0x50 for the dark frame.
    const bool binnedLarge = ReadsBinned() && sizeClass_ >= 2;
    static const std::uint8_t exposureCodes[] = {0x60, 0x50, 0x40, 0x30};
    static const std::uint8_t darkCodes[] = {0x60, 0x50};
    // Cleared first, so any failed or aborted capture leaves the held frames unpaired.
    framesPaired_ = false;
    Notify("Waiting for exposure.", 3, 0);
    LogStep("Device2000::CaptureImage()::WaitForCcdStatus");
    // On a timeout, AbortCapture drains the sensor before the error is returned; its own result is
    // not used.
    if (WaitForCcdStatus(exposureCodes, binnedLarge ? 4 : 3, captureTimeout_) != 0) {
        AbortCapture();
        return Fail(kExposureTimeout, kTimedOut, kCaptureTag);
    }
    Notify("Exposure detected.", 3, 100);
    Notify("Downloading image.", 4, 0);
    LogStep("Device2000::CaptureImage()::ReadImage");
    // A frame that did not arrive whole cannot make an image: the read's message stands.
    std::int32_t exposedStatus = ReadImage(exposedFrame_);
    Notify("Downloading image.", 4, 50);
    // Clears any trigger requested while the exposed frame was read, so it does not fire during
    // the dark frame's wait.
    triggerRequest_ = 0;
    LogStep("Device2000::CaptureImage()::WaitForCcdStatus");
    // After a failed exposed read the dark wait and read are skipped, and darkStatus carries that
    // failure.
    if (exposedStatus == kDeviceOk &&
        WaitForCcdStatus(darkCodes, binnedLarge ? 2 : 1, kDarkFrameTimeout) != 0)
        return Fail(kExposureTimeout, kTimedOut, kCaptureTag);
    LogStep("Device2000::CaptureImage()::ReadImage");
    std::int32_t darkStatus = exposedStatus == kDeviceOk ? ReadImage(darkFrame_) : exposedStatus;
    Notify("Downloading image.", 4, 100);
    if (darkStatus != kDeviceOk) {
        CaptureLog.Log(kCaptureTag, LastErrorText().c_str());
        return darkStatus;
    }
    framesPaired_ = true;
    LogStep("Device2000::CaptureImage()::End");
    return kDeviceOk;
}

std::int32_t Device2000::WaitForCcdStatus(const std::uint8_t* codes, std::size_t count,
                                          std::int32_t timeout) {
    // The clock is read before anything else, so the timeout counts from the call itself.
    std::uint64_t start = Clock().Milliseconds();
    if (count == 0)
        return 0;
    for (;;) {
        if (Channel().Stopped())
            return -1;
        // The exchange reads and clears the flag in one step, so each request sends the trigger
        // command exactly once.
        if (triggerRequest_.exchange(0) != 0)
            Send({0x02, 0xF0});
        Notify("Waiting for exposure.", 999, 0);
        Clock().Sleep(kStatusPoll);
        std::uint8_t reply[kReplyLength] = {};
        if (Channel().ReadReply(reply) != kUsbOk || reply[0] != kStatusReply)
            return -1;
        // Only the high nibble is the status compared with the codes.
        std::uint8_t status = reply[1] & 0xF0;
        for (std::size_t i = 0; i < count; ++i) {
            if (status == codes[i])
                return 0;
            // The elapsed time is checked only after a miss. With the default capture timeout of
            // 600000, a sensor silent for ten minutes ends the wait.
            if (timeout >= 0 &&
                Clock().Milliseconds() - start > static_cast<std::uint64_t>(timeout))
                return -1;
        }
    }
}

std::int32_t Device2000::AbortCapture() {
    // The first poll sends the trigger command, forcing the sensor through its exposure.
    triggerRequest_ = 1;
    framesPaired_ = false; // a new dark frame without its exposure
    LogStep("Device2000::AbortCapture()");
    static const std::uint8_t exposureCodes[] = {0x60, 0x50, 0x40};
    static const std::uint8_t darkCode[] = {0x60};
    // Without a status reply the abort returns kAbortNoAnswer and reads nothing.
    if (WaitForCcdStatus(exposureCodes, std::size(exposureCodes), captureTimeout_) != 0)
        return kAbortNoAnswer;
    RawFrame discarded;
    // The exposure is read only to clear it from the channel, and its status is ignored.
    ReadImage(discarded);
    triggerRequest_ = 0;
    // The dark frame that follows is kept in darkFrame_. framesPaired_ stays false, so it can be
    // returned alone but never subtracted.
    if (WaitForCcdStatus(darkCode, std::size(darkCode), kDarkFrameTimeout) == 0)
        ReadImage(darkFrame_);
    return kDeviceOk;
}
