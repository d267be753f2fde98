/*
 * Declares the 2000-series sensor device: sending commands, reading its 1-Wire memory, capturing
 * an exposed and a dark frame, and building corrected images from them. CaptureImage fills
 * exposedFrame_ and darkFrame_ and sets framesPaired_ only when both arrive whole. DoGetImage and
 * GetImage then copy and correct those frames on demand, so the captured frames can be requested
 * again in any type. Property setters keep the capture fields (sensitivity_, threshold_,
 * integrationTime_ and the rest) in step with properties_. Subclasses such as the ToviRay device
 * override the memory, size and image methods while reusing the capture path.
 */
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "hardware/Codec.h"
#include "hardware/Device.h"
#include "hardware/HardwareProperties.h"

// The 2000-series sensor: its commands, its 1-Wire memory and its capture.
class Device2000 : public Device {
public:
    static constexpr std::size_t kMemorySize = 8192;
    static constexpr std::size_t kMacLength = 8;

protected:
    // Made and deleted through CountedRef only.
    Device2000(std::unique_ptr<UsbIo> channel, std::string devicePath, NotifyCallback notify,
               std::shared_ptr<const DeviceHost> host);
    ~Device2000() override;

public:
    std::int32_t Identify(char* buffer) override;
    std::int32_t Open() override;
    void Close() override;
    std::int32_t CaptureImage() override;
    // The flag is consumed by the next status poll in WaitForCcdStatus, which then sends the
    // trigger command once.
    void RequestTrigger() override { triggerRequest_ = 1; }
    // Type runs from 1 to 5; the implementations shown ignore factor.
    std::int32_t DoGetImage(std::int32_t type, double factor,
                            std::unique_ptr<RawFrame>& frame) override;
    std::int32_t DoGetImage(std::int32_t type, std::unique_ptr<RawFrame>& frame) override {
        return DoGetImage(type, 0.4, frame);
    }
    std::int32_t GetImage(std::unique_ptr<RawFrame>& frame) override;
    std::int32_t GetResolutionX() override;
    std::int32_t GetResolutionY() override;
    std::string GetProperty(const std::string& name) override;
    std::int32_t SetProperty(const std::string& name, const std::string& value) override;
    std::int32_t ProcessingFamily() override;

    virtual std::int32_t SetDefaultProperty(const std::string& name,
                                            const std::string& defaultValue);
    virtual std::uint8_t* GetMemoryBuffer();
    virtual std::int32_t Init();
    virtual std::int32_t Reset();
    std::int32_t ResetConnection();
    virtual std::int32_t CheckMemoryPresent(std::uint8_t& present);
    virtual std::int32_t GetSensorSize();
    virtual std::int32_t SetSensorSize(std::int32_t sizeClass);
    virtual std::int32_t ParseDefectDataAddress();
    virtual std::int32_t GetSettingsFrom1WireMemory();

    std::int32_t PowerCommand(std::uint8_t power);
    std::int32_t Echo(bool check);
    std::int32_t ReadMacID(std::uint8_t* buffer, std::size_t length);
    bool MACID_HasChanged();
    // Returns 0 once the high nibble of the status matches one of count codes. Returns -1 if the
    // channel stops, a reply is bad or the timeout passes. A negative timeout waits without limit.
    std::int32_t WaitForCcdStatus(const std::uint8_t* codes, std::size_t count,
                                  std::int32_t timeout);
    std::int32_t AbortCapture();

    std::uint32_t PixelsPerLine() const { return pixelsPerLine_; }
    std::uint32_t LinesPerFrame() const { return linesPerFrame_; }
    std::int32_t SizeClass() const { return sizeClass_; }
    bool FullResolution() const { return fullResolution_ != 0; }
    const Codec* GetCodec() const { return codec_.get(); }
    const RawFrame& ExposedFrame() const { return exposedFrame_; }
    const RawFrame& DarkFrame() const { return darkFrame_; }
    std::size_t DefectDataLength() const { return defectLength_; }

protected:
    // Sends one command message; the channel's status.
    std::int32_t Send(std::initializer_list<std::uint8_t> bytes);
    // lastErrorText = message, logged as tag (a format taking it), status passed on.
    std::int32_t Fail(std::int32_t status, const char* message, const char* tag);
    // Fills frame at the size given by sizeClass_ and fullResolution_; on a failed read it sets
    // the translated message and returns the channel status.
    std::int32_t ReadImage(RawFrame& frame);
    void ReadDefectDataParams();
    std::int32_t LoadDeviceFile();
    // Zero fullResolution_ makes ReadImage halve the frame in both directions.
    bool ReadsBinned() const { return fullResolution_ == 0; }
    void ApplyDefaults();
    std::int32_t Resolution(const char* pitchName);
    void PrepareWait(std::uint32_t milliseconds, std::uint32_t step, const char* text,
                     std::int32_t kind);
    std::int32_t SetCaptureParameters();
    std::int32_t ReadFrames();
    const char* MissingFrame(std::int32_t type) const;
    std::int32_t BuildImage(std::int32_t type, std::unique_ptr<RawFrame>& frame);
    void FinishImage(std::unique_ptr<RawFrame>& frame);
    void SaveDump(const RawFrame& frame);
    void ForgetMemoryContents();
    // 7 for size classes 2 and 3 read at full resolution, otherwise 3.
    std::uint32_t OffsetDisplacement() const;

    bool initialized_ = false;
    // Holds values under the lower-case names SetProperty gives them.
    CHardwareProperties properties_{"BASE"};
    std::unique_ptr<Codec> codec_;
    bool binned_ = false;
    std::int32_t sensitivity_ = 0;
    std::int32_t threshold_ = 0;
    std::int32_t integrationTime_ = 0;
    std::int32_t captureTimeout_ = 0;
    std::int32_t flushTime_ = 0;
    // FinishImage decides cropping from the "cropping_on" property, not from this field.
    bool cropping_ = true;
    std::uint32_t linesPerFrame_ = 0;
    std::uint32_t pixelsPerLine_ = 0;
    // Classes 0 and 1 are the small sensors whose binned lines carry two samples per pixel; 2 and
    // 3 are larger.
    std::int32_t sizeClass_ = 0;
    std::int32_t fullResolution_ = 0;
    std::array<std::uint8_t, kMacLength> macId_{};
    // Atomic so that RequestTrigger's store and the poll's exchange cannot race.
    std::atomic<std::uint8_t> triggerRequest_{0};
    RawFrame darkFrame_;
    RawFrame exposedFrame_;
    // The dark frame was read whole right after the exposed frame: only then
    // may it be subtracted from it.
    bool framesPaired_ = false;
    // The memory's bytes and one zero byte behind them, so every text in it ends.
    std::vector<std::uint8_t> memory_;
    // Filled by ParseDefectDataAddress and copied into the sensor id by
    // GetSettingsFrom1WireMemory.
    std::string memorySensorId_;
    // The position and length of the defect data inside memory_.
    std::size_t defectOffset_ = 0;
    std::size_t defectLength_ = 0;
};
