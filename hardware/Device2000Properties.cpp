/*
 * Handles the device's named properties. SetProperty lowercases the name and value, refuses values
 * outside the range rules, mirrors known names into the capture fields and stores every accepted
 * pair in properties_. SetDefaultProperty keeps a value already held and only fills empty ones.
 * GetProperty may first reread the sensor memory. Resolution turns a pixel pitch in microns into
 * pixels per inch for both axes.
 */
#include <cmath>

#include "hardware/Device2000.h"
#include "hardware/DeviceStatus.h"
#include "hardware/PropertyValues.h"
#include "support/TextCase.h"
#include "support/Translation.h"

namespace {

// A value accepted only within [low, high]; the message takes the parsed number.
struct RangeRule {
    // Only properties listed here are range-checked; all others are accepted as given.
    const char* name;
    std::int32_t low, high;
    const char* message;
};
constexpr RangeRule kRangeRules[] = {
    {"sensitivity", 1, 7, "An invalid sensitivity value of %ld was specified"},
    {"threshold", 1, 255, "An invalid threshold value of %ld was specified"},
    {"integration_time", 200, 1000, "An invalid integration time value of %ld was specified"},
};

} // namespace

// SetProperty overwrites any held value. SetDefaultProperty keeps a value loaded earlier, such as
// one from host settings.
void Device2000::ApplyDefaults() {
    SetProperty("sensitivity", "4");
    SetProperty("threshold", "8");
    SetProperty("integration_time", "300");
    SetProperty("device_name", "USB-2000");
    SetProperty("software_version", "1.03.03");
    SetProperty("cropping_on", "true");
    SetProperty("binned", "false");
    SetProperty("hw_correction_data", "false");
    SetDefaultProperty("capture_timeout", "600000");
    SetDefaultProperty("flush_time", "5000");
}

std::int32_t Device2000::SetProperty(const std::string& rawName, const std::string& rawValue) {
    // Values are stored in lower case: the device_name default "USB-2000" is held as "usb-2000".
    std::string name = ToLowerText(rawName);
    std::string value = ToLowerText(rawValue);
    std::int32_t number = PropertyInteger(value);
    for (const RangeRule& rule : kRangeRules) {
        // For example, a threshold of 0 or 256 is refused, and the field and properties_ are left
        // unchanged.
        if (name == rule.name && (number < rule.low || number > rule.high)) {
            SetTranslatedError(rule.message, static_cast<long>(number));
            return kPropertyRefused;
        }
    }
    if (name == "binned") {
        binned_ = value == "true";
        // The sensor size is only recomputed once a sensor id is known.
        if (!sensorId_.empty())
            GetSensorSize();
    } else if (name == "sensitivity") {
        sensitivity_ = number;
    } else if (name == "threshold") {
        threshold_ = number;
    } else if (name == "integration_time") {
        integrationTime_ = number;
    } else if (name == "capture_timeout") {
        captureTimeout_ = number;
    } else if (name == "flush_time") {
        flushTime_ = number;
    } else if (name == "cropping_on") {
        cropping_ = value != "false";
    } else if (name == "sensor_id") {
        // The sensor's own memory decides its id when it has one.
        if (properties_.Get("hw_correction_data") == "true")
            return kPropertyRefused;
        SetSensorId(value);
        GetSensorSize();
    }
    // Every accepted name is stored, including names with no field of their own.
    properties_.Set(name, value);
    return kDeviceOk;
}

std::int32_t Device2000::SetDefaultProperty(const std::string& name,
                                            const std::string& defaultValue) {
    // An empty held value counts as unset and receives the default.
    std::string value = properties_.Get(name);
    return SetProperty(name, value.empty() ? defaultValue : value);
}

std::string Device2000::GetProperty(const std::string& name) {
    // The 2000-family checks depend on the "id" property, not on familyKey_.
    bool family2000 = properties_.Get("id") == "2000";
    bool sensorIdQuery = EqualsIgnoringCase(name, "sensor_id");
    bool correctionQuery = EqualsIgnoringCase(name, "hw_correction_data");
    // The memory is reread only when the MAC id has changed since the last read.
    if (family2000 && (sensorIdQuery || correctionQuery) && MACID_HasChanged())
        GetSettingsFrom1WireMemory();
    if (family2000 && sensorIdQuery) {
        if (properties_.Get("hw_correction_data") == "true")
            return SensorId();
        // A missing sensor_id entry is created empty so the query returns an empty string.
        if (properties_.Find("sensor_id") == nullptr)
            properties_.Set("sensor_id", "");
    }
    return properties_.Get(name);
}

// 25400 / pitch, rounded half up; the family's pitch when none is set, doubled
// for binned read-outs of the 2000 family.
std::int32_t Device2000::Resolution(const char* pitchName) {
    // For example, with no pitch set, the 2000 family gives 25400 / 45 = 564.4 → 564. Read binned,
    // the pitch doubles to 90, giving 282.2 → 282. Other families use 33, giving 769.7 → 770.
    bool family2000 = familyKey_ == "2000";
    double pitch = PropertyReal(properties_.Get(pitchName));
    if (!(pitch > 0))
        pitch = family2000 ? 45 : 33;
    if (family2000 && ReadsBinned())
        pitch *= 2;
    return static_cast<std::int32_t>(std::floor(25400.0 / pitch + 0.5));
}

std::int32_t Device2000::GetResolutionX() {
    return Resolution("micron_resX");
}

std::int32_t Device2000::GetResolutionY() {
    return Resolution("micron_resY");
}
