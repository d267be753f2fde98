#include "image/PointwiseSteps.h"

#include <cmath>
#include <deque>
#include <mutex>
#include <numeric>

#include "image/Multiversion.h"

namespace {

// trunc((v - smallest) / span x maxValue) of an offset v - smallest, by the
// quotient as written or through the reciprocal of span, which is quicker.
inline std::int32_t ByQuotient(std::int32_t offset, const Stretch& stretch) {
    return static_cast<std::int32_t>(offset / stretch.span * stretch.maxValue);
}
inline std::int32_t ByReciprocal(std::int32_t offset, double reciprocal, const Stretch& stretch) {
    return static_cast<std::int32_t>(offset * reciprocal * stretch.maxValue);
}

TOVI_WIDE_PIXEL_LOOP void StretchByQuotient(const std::uint16_t* __restrict__ in,
                                            std::uint16_t* __restrict__ out, std::size_t width,
                                            Stretch stretch) {
    const auto smallest = static_cast<std::int32_t>(stretch.smallest);
    for (std::size_t x = 0; x < width; ++x)
        out[x] = static_cast<std::uint16_t>(ByQuotient(in[x] - smallest, stretch));
}

TOVI_WIDE_PIXEL_LOOP void StretchByReciprocal(const std::uint16_t* __restrict__ in,
                                              std::uint16_t* __restrict__ out, std::size_t width,
                                              Stretch stretch) {
    const auto smallest = static_cast<std::int32_t>(stretch.smallest);
    const double reciprocal = 1 / stretch.span;
    for (std::size_t x = 0; x < width; ++x)
        out[x] = static_cast<std::uint16_t>(ByReciprocal(in[x] - smallest, reciprocal, stretch));
}

#if TOVI_HAS_FMA_LOOPS
// The quotient offset / span without dividing: the product with the reciprocal,
// corrected by its remainder, which the fused multiply-add gives exactly, is the
// correctly rounded quotient (Markstein), so this equals StretchByQuotient. It
// was checked against the division for every span and offset up to 65535 when
// written; the filter tests compare the two on the spans that come here.
TOVI_FMA_LOOP void StretchByCorrectedReciprocal(const std::uint16_t* __restrict__ in,
                                                std::uint16_t* __restrict__ out, std::size_t width,
                                                Stretch stretch) {
    const auto smallest = static_cast<std::int32_t>(stretch.smallest);
    const double reciprocal = 1 / stretch.span;
    for (std::size_t x = 0; x < width; ++x) {
        const double offset = in[x] - smallest;
        const double estimate = offset * reciprocal;
        const double remainder = __builtin_fma(-estimate, stretch.span, offset);
        const double quotient = __builtin_fma(remainder, reciprocal, estimate);
        out[x] = static_cast<std::uint16_t>(static_cast<std::int32_t>(quotient * stretch.maxValue));
    }
}
#endif

} // namespace

bool ChangesSamples(double gamma) {
    return gamma > 0 && std::isfinite(gamma) && gamma != 1; // NaN compares false
}

// The gamma tables of the last few gammas and depths: captures repeat the same
// few, and a table costs a power function per sample value.
std::shared_ptr<const SampleTable> GammaTable(double gamma, std::uint32_t maxValue) {
    struct Entry {
        double gamma;
        std::uint32_t maxValue;
        std::shared_ptr<const SampleTable> table;
    };
    constexpr std::size_t kKept = 4;
    static std::mutex guard;
    static std::deque<Entry> recent;
    std::lock_guard<std::mutex> lock(guard);
    for (const Entry& entry : recent)
        if (entry.gamma == gamma && entry.maxValue == maxValue)
            return entry.table;
    const double g = 1 / gamma;
    const double top = maxValue;
    auto table = std::make_shared<const SampleTable>(TableOf(maxValue, [&](std::uint32_t v) {
        return static_cast<std::uint16_t>(std::trunc(std::min(top, top * std::pow(v / top, g))));
    }));
    recent.push_front({gamma, maxValue, table});
    if (recent.size() > kKept)
        recent.pop_back();
    return table;
}

TOVI_PIXEL_LOOP void InvertRow(const std::uint16_t* __restrict__ in,
                               std::uint16_t* __restrict__ out, std::size_t width,
                               std::uint16_t mask) {
    for (std::size_t x = 0; x < width; ++x)
        out[x] = static_cast<std::uint16_t>(~in[x] & mask);
}

BrightnessContrast PlanBrightnessContrast(const CKIPImage16Bit& image, std::int32_t brightness,
                                          std::int32_t contrast) {
    const double maxValue = image.GetMaxValue();
    const double mid = image.GetLevelCount() / 2;
    const double offset = brightness / 100.0 * maxValue;
    const double gain = contrast / 100.0;
    return {image.GetMaxValue(), maxValue, mid, gain, offset};
}

// Computed per sample rather than through a table, which vectorises.
TOVI_WIDE_PIXEL_LOOP void BrightnessContrastRow(const std::uint16_t* __restrict__ in,
                                                std::uint16_t* __restrict__ out, std::size_t width,
                                                BrightnessContrast change) {
    for (std::size_t x = 0; x < width; ++x) {
        double v = std::min<std::uint32_t>(in[x], change.top);
        double w = v + (v - change.mid) * change.gain + change.offset;
        w = std::min(std::max(w, 0.0), change.maxValue);
        out[x] = static_cast<std::uint16_t>(static_cast<std::int32_t>(w)); // truncates
    }
}

TOVI_WIDE_PIXEL_LOOP void SampleRange(const std::uint16_t* __restrict__ in, std::size_t width,
                                      std::uint16_t& smallest, std::uint16_t& largest) {
    std::uint16_t low = 0xFFFF, high = 0;
    for (std::size_t x = 0; x < width; ++x) {
        low = std::min(low, in[x]);
        high = std::max(high, in[x]);
    }
    smallest = low;
    largest = high;
}

// Both products lie within 4e-11 of offset x maxValue / span, which is at least
// 1 / span away from a whole number unless offset x maxValue is a multiple of
// span; so they can only truncate differently at those offsets, every
// span / gcd(span, maxValue), and the reciprocal serves when they agree at all.
Stretch PlanStretch(std::uint32_t smallest, std::uint32_t span, std::uint32_t maxValue) {
    Stretch stretch{smallest, static_cast<double>(span), static_cast<double>(maxValue), true};
    const std::uint32_t multiples = std::gcd(span, maxValue);
    if (multiples > 4096) { // checking them all would cost more than dividing
        stretch.viaReciprocal = false;
        return stretch;
    }
    const std::uint32_t period = span / multiples;
    for (std::uint32_t offset = 0; offset <= span && stretch.viaReciprocal; offset += period)
        stretch.viaReciprocal =
            ByQuotient(static_cast<std::int32_t>(offset), stretch) ==
            ByReciprocal(static_cast<std::int32_t>(offset), 1 / stretch.span, stretch);
    return stretch;
}

void StretchRow(const std::uint16_t* in, std::uint16_t* out, std::size_t width,
                const Stretch& stretch) {
    if (stretch.viaReciprocal)
        StretchByReciprocal(in, out, width, stretch);
#if TOVI_HAS_FMA_LOOPS
    else if (CpuHasFma())
        StretchByCorrectedReciprocal(in, out, width, stretch);
#endif
    else
        StretchByQuotient(in, out, width, stretch);
}

bool CountEveryValue(const CKIPImage16Bit& image, ProgressCallback progress,
                     std::vector<std::uint32_t>& counts) {
    // Each thread counts into a table of every 16-bit value of its own; a
    // table's samples stay where they are when the list of tables grows.
    std::mutex guard;
    std::vector<std::vector<std::uint32_t>> perThread;
    const std::size_t width = image.GetWidth();
    const std::uint32_t height = image.GetHeight();
    bool counted = ForEachRowInChunks(
        height, 64, progress,
        [&] {
            std::lock_guard<std::mutex> lock(guard);
            std::uint32_t* count = perThread.emplace_back(kSampleValues, 0).data();
            return [&image, width, count](std::uint32_t y) {
                const std::uint16_t* in = image.GetRow(y);
                for (std::size_t x = 0; x < width; ++x)
                    ++count[in[x]];
            };
        },
        0, 2 * height);
    if (!counted)
        return false;
    counts = std::move(perThread.front());
    for (std::size_t table = 1; table < perThread.size(); ++table)
        for (std::size_t v = 0; v < kSampleValues; ++v)
            counts[v] += perThread[table][v];
    return true;
}

LevelRange LevelsOf(const std::vector<std::uint32_t>& histogram, std::uint32_t maxValue, double low,
                    double high) {
    LevelRange levels;
    std::uint64_t total = 0;
    for (std::uint32_t v = 1; v < maxValue; ++v)
        total += histogram[v];
    auto lowCount = static_cast<std::uint64_t>(std::trunc(total * low));
    auto highCount = static_cast<std::uint64_t>(std::trunc(total * high));
    std::uint64_t running = 0;
    for (std::uint32_t v = 1; v <= maxValue; ++v) {
        if (histogram[v] == 0)
            continue;
        running += histogram[v];
        if (running >= lowCount) {
            levels.lo = v;
            break;
        }
    }
    running = 0;
    for (std::uint32_t v = maxValue - 1; v >= 1; --v) {
        if (histogram[v] != 0) {
            running += histogram[v];
            if (running >= highCount) {
                levels.hi = v;
                break;
            }
        }
    }
    return levels;
}

SampleTable LevelsTable(const LevelRange& levels, std::uint32_t maxValue) {
    const std::uint32_t lo = levels.lo, hi = levels.hi;
    const double span = hi - lo;
    return TableOf(maxValue, [&](std::uint32_t v) {
        if (v < lo)
            return std::uint16_t{0};
        if (v > hi)
            return static_cast<std::uint16_t>(maxValue);
        return static_cast<std::uint16_t>(std::trunc((v - lo) / span * maxValue));
    });
}
