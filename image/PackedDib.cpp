/*
 * Converts between packed DIBs (a 40-byte header, then an optional colour table or three masks,
 * then pixel rows) and CKIPImage or CKIPImage16Bit. On import, ReadHeader and
 * CheckPlanesAndCompression validate the header, and a routine per bit depth uses Fits to check
 * that each part lies inside the given bytes before it allocates the image and copies rows into
 * bottom-up order. The 8-bit import of 16-bit data goes through Image16FromPackedDIB and then
 * ConvertTo8Bit, which maps samples through a table sized by the highest bit in use. On export,
 * the two CreatePackedDIB functions get a zeroed, locked global block from AllocateLocked and
 * write the header, table and rows into it. The lock is released when they return. Failures record
 * an error text and return null or false.
 */
#include "image/PackedDib.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "image/ImageError.h"
#include "image/SampleLookUp.h"
#include "support/ByteFields.h"

namespace {

constexpr std::size_t kHeaderSize = 40;
constexpr std::uint32_t kBiRgb = 0;
constexpr std::uint32_t kBiBitfields = 3;
// Limit on the absolute width and height. A stored height of -2147483648 becomes 2147483648 after
// the 64-bit negation, so it is rejected.
constexpr std::int64_t kMaxDimension = 0x7FFFFFFF;

// Header fields as imported; width and height are magnitudes, and the sign of the stored height is
// kept in topDown.
struct DibHeader {
    std::int64_t width = 0;  // |biWidth|
    std::int64_t height = 0; // |biHeight|
    bool topDown = false;
    std::uint32_t planes = 0;
    std::uint32_t bitCount = 0;
    std::uint32_t compression = 0;
    std::int32_t xPelsPerMeter = 0;
    std::int32_t yPelsPerMeter = 0;
    std::uint32_t clrUsed = 0;
};

// Returns false so bool functions can return it directly; pointer functions call it and then
// return null.
bool InvalidImage() {
    SetImageErrorText("Invalid image was specified");
    return false;
}

// Needs at least 40 bytes and a declared header size of at least 40, then reads fixed
// little-endian offsets. The fields at offsets 20 and 36 are not read.
bool ReadHeader(const std::uint8_t* dib, std::size_t size, DibHeader& header) {
    if (dib == nullptr || size < kHeaderSize || LoadLittleEndian<std::uint32_t>(dib) < kHeaderSize)
        return InvalidImage();
    // Widened to 64 bits before negation so that negating the most negative 32-bit value cannot
    // overflow.
    std::int64_t width = LoadLittleEndian<std::int32_t>(dib + 4);
    std::int64_t height = LoadLittleEndian<std::int32_t>(dib + 8);
    header.width = width < 0 ? -width : width;
    header.height = height < 0 ? -height : height;
    header.topDown = height < 0;
    header.planes = LoadLittleEndian<std::uint16_t>(dib + 12);
    header.bitCount = LoadLittleEndian<std::uint16_t>(dib + 14);
    header.compression = LoadLittleEndian<std::uint32_t>(dib + 16);
    header.xPelsPerMeter = LoadLittleEndian<std::int32_t>(dib + 24);
    header.yPelsPerMeter = LoadLittleEndian<std::int32_t>(dib + 28);
    header.clrUsed = LoadLittleEndian<std::uint32_t>(dib + 32);
    if (header.width == 0 || header.height == 0 || header.width > kMaxDimension ||
        header.height > kMaxDimension)
        return InvalidImage();
    return true;
}

// Accepts only one plane and compression 0 (uncompressed) or 3 (three bit masks).
bool CheckPlanesAndCompression(const DibHeader& header) {
    if (header.planes != 1) {
        SetLastImageError(kImageErrorBitPlanes, "Unsupported number of bit planes %lu",
                          header.planes);
        return false;
    }
    if (header.compression != kBiRgb && header.compression != kBiBitfields) {
        SetLastImageError(kImageErrorCompression, "Unsupported compression");
        return false;
    }
    return true;
}

// With compression 3, three 32-bit masks (12 bytes) sit between the header and the pixels.
std::size_t MaskBytes(const DibHeader& header) {
    return header.compression == kBiBitfields ? 12 : 0;
}

// offset is checked first, so size - offset cannot wrap. For example, with size 100 and offset 40,
// a length of 60 fits and 61 does not.
bool Fits(std::size_t size, std::uint64_t offset, std::uint64_t length) {
    return offset <= size && length <= size - offset;
}

// Copies rows into bottom-up order; a top-down source is read from its end.
void CopyRows(std::uint8_t* destination, std::size_t destinationPitch, const std::uint8_t* source,
              std::size_t sourcePitch, std::size_t rowBytes, std::size_t rows, bool topDown) {
    // Destination row n comes from source row n, or for a top-down source from row rows - 1 - n.
    // With 3 rows top-down, destination row 0 takes source row 2. Only rowBytes bytes are copied,
    // so the pitches may be wider.
    for (std::size_t row = 0; row < rows; ++row) {
        std::size_t from = topDown ? rows - 1 - row : row;
        std::memcpy(destination + row * destinationPitch, source + from * sourcePitch, rowBytes);
    }
}

// The pixels-per-metre fields are passed through a cast to unsigned. Null with an out-of-memory
// error when Create fails.
std::unique_ptr<CKIPImage> NewImage(const DibHeader& header, std::uint32_t bitsPerPixel) {
    auto image = std::make_unique<CKIPImage>();
    if (!image->Create("", static_cast<std::uint32_t>(header.width),
                       static_cast<std::uint32_t>(header.height), 0, 0, bitsPerPixel)) {
        SetLastImageError(kImageErrorOutOfMemory, "Out of memory");
        return nullptr;
    }
    image->SetResolutionPPM(static_cast<std::uint32_t>(header.xPelsPerMeter),
                            static_cast<std::uint32_t>(header.yPelsPerMeter));
    return image;
}

std::unique_ptr<CKIPImage> IndexedFromDib(const std::uint8_t* dib, std::size_t size,
                                          const DibHeader& header) {
    // 2 colours for 1 bit and 256 for 8 bits; a clrUsed of 0 means the full table, and a larger
    // clrUsed is rejected below.
    std::uint32_t maxColours = 1u << header.bitCount;
    std::uint32_t colours = header.clrUsed != 0 ? header.clrUsed : maxColours;
    // 1-bit rows pack 8 pixels per byte and 8-bit rows use one byte per pixel; both are then
    // padded to 4 bytes. Width 10 gives 2 bytes, padded to 4, at 1 bit, and 12 bytes at 8 bits.
    std::uint64_t rowBytes = header.bitCount == 1 ? (header.width + 7) / 8 : header.width;
    rowBytes = (rowBytes + 3) / 4 * 4;
    std::uint64_t tableBytes = 4ull * colours;
    // The table must fit after the header, and all rows must fit after the table.
    if (colours > maxColours || !Fits(size, kHeaderSize, tableBytes) ||
        !Fits(size, kHeaderSize + tableBytes, rowBytes * header.height)) {
        InvalidImage();
        return nullptr;
    }
    auto image = NewImage(header, header.bitCount);
    if (!image)
        return nullptr;
    std::vector<std::uint32_t> table(colours);
    for (std::uint32_t i = 0; i < colours; ++i)
        table[i] = LoadLittleEndian<std::uint32_t>(dib + kHeaderSize + 4 * i);
    image->SetColourTable(std::move(table));
    CopyRows(image->GetBits(), image->GetRowBytes(), dib + kHeaderSize + tableBytes, rowBytes,
             rowBytes, image->GetHeight(), header.topDown);
    return image;
}

std::unique_ptr<CKIPImage> TrueColourFromDib(const std::uint8_t* dib, std::size_t size,
                                             const DibHeader& header) {
    // Three bytes per pixel padded to 4; width 5 gives 15, rounded up to 16.
    std::uint64_t rowBytes = (3 * header.width + 3) / 4 * 4;
    if (!Fits(size, kHeaderSize, rowBytes * header.height)) {
        InvalidImage();
        return nullptr;
    }
    auto image = NewImage(header, 24);
    if (image)
        CopyRows(image->GetBits(), image->GetRowBytes(), dib + kHeaderSize, rowBytes, rowBytes,
                 image->GetHeight(), header.topDown);
    return image;
}

// Index of the lowest set bit; 32 for a zero mask.
std::uint32_t LowestSetBit(std::uint32_t mask) {
    for (std::uint32_t bit = 0; bit < 32; ++bit) {
        if (mask & (1u << bit))
            return bit;
    }
    return 32;
}

// Shifts the masked field down to bit 0 and keeps its low 8 bits. Value 0x00123456 with mask
// 0x00FF0000 gives 0x12; a zero mask gives 0.
std::uint8_t MaskedByte(std::uint32_t value, std::uint32_t mask) {
    std::uint32_t shift = LowestSetBit(mask);
    return shift >= 32 ? 0 : static_cast<std::uint8_t>((value & mask) >> shift);
}

std::unique_ptr<CKIPImage> FromDib32(const std::uint8_t* dib, std::size_t size,
                                     const DibHeader& header) {
    std::size_t masks = MaskBytes(header);
    // Four bytes per pixel is already a multiple of 4, so no padding.
    std::uint64_t rowBytes = 4 * static_cast<std::uint64_t>(header.width);
    if (!Fits(size, kHeaderSize, masks) ||
        !Fits(size, kHeaderSize + masks, rowBytes * header.height)) {
        InvalidImage();
        return nullptr;
    }
    // Without bit fields, the channels are bits 16-23, 8-15 and 0-7; with them, the masks are read
    // in the order red, green, blue.
    std::uint32_t red = 0x00FF0000, green = 0x0000FF00, blue = 0x000000FF;
    if (masks != 0) {
        red = LoadLittleEndian<std::uint32_t>(dib + kHeaderSize);
        green = LoadLittleEndian<std::uint32_t>(dib + kHeaderSize + 4);
        blue = LoadLittleEndian<std::uint32_t>(dib + kHeaderSize + 8);
    }
    auto image = NewImage(header, 24);
    if (!image)
        return nullptr;
    const std::uint8_t* pixels = dib + kHeaderSize + masks;
    // Each 32-bit pixel becomes three bytes in blue, green, red order, with rows reordered as in
    // CopyRows.
    for (std::uint32_t row = 0; row < image->GetHeight(); ++row) {
        std::uint32_t from = header.topDown ? image->GetHeight() - 1 - row : row;
        const std::uint8_t* source = pixels + from * rowBytes;
        std::uint8_t* target = image->GetStoredRow(row);
        for (std::uint32_t x = 0; x < image->GetWidth(); ++x) {
            auto value = LoadLittleEndian<std::uint32_t>(source + 4 * x);
            target[3 * x] = MaskedByte(value, blue);
            target[3 * x + 1] = MaskedByte(value, green);
            target[3 * x + 2] = MaskedByte(value, red);
        }
    }
    return image;
}

// Two bytes per sample padded to 4; stride 3 gives 6, rounded up to 8.
std::uint32_t SixteenBitRowBytes(std::uint32_t stride) {
    return (2 * stride + 3) / 4 * 4;
}

// Always writes one plane and compression 0. The positive height marks the rows as bottom-up, and
// colours goes into both the offset-32 and the offset-36 fields.
void StoreHeader(std::uint8_t* at, std::int32_t width, std::int32_t height, std::uint16_t bits,
                 std::uint32_t sizeImage, std::uint32_t xPpm, std::uint32_t yPpm,
                 std::uint32_t colours) {
    StoreLittleEndian<std::uint32_t>(at, kHeaderSize);
    StoreLittleEndian<std::int32_t>(at + 4, width);
    StoreLittleEndian<std::int32_t>(at + 8, height);
    StoreLittleEndian<std::uint16_t>(at + 12, 1);
    StoreLittleEndian<std::uint16_t>(at + 14, bits);
    StoreLittleEndian<std::uint32_t>(at + 16, kBiRgb);
    StoreLittleEndian<std::uint32_t>(at + 20, sizeImage);
    StoreLittleEndian<std::uint32_t>(at + 24, xPpm);
    StoreLittleEndian<std::uint32_t>(at + 28, yPpm);
    StoreLittleEndian<std::uint32_t>(at + 32, colours);
    StoreLittleEndian<std::uint32_t>(at + 36, colours);
}

// A locked global block, unlocked on scope exit.
class LockedBlock {
public:
    // Bytes() is null when locking failed, and the destructor then does no unlock. Copying is
    // deleted so the unlock happens once.
    explicit LockedBlock(platform::GlobalHandle block)
        : block_(block), bytes_(static_cast<std::uint8_t*>(platform::GlobalLockBlock(block))) {}
    ~LockedBlock() {
        if (bytes_ != nullptr)
            platform::GlobalUnlockBlock(block_);
    }
    LockedBlock(const LockedBlock&) = delete;
    LockedBlock& operator=(const LockedBlock&) = delete;
    std::uint8_t* Bytes() const { return bytes_; }

private:
    platform::GlobalHandle block_;
    std::uint8_t* bytes_;
};

// Refuses more than 0x7FFFFFFF bytes. If locking fails, it frees the block and clears lock before
// returning null. On success the caller gets the handle, and lock holds the mapping until it is
// destroyed.
platform::GlobalHandle AllocateLocked(std::uint64_t size, std::unique_ptr<LockedBlock>& lock) {
    if (size > 0x7FFFFFFF)
        return nullptr;
    platform::GlobalHandle block = platform::GlobalAllocZeroed(static_cast<std::size_t>(size));
    if (block == nullptr)
        return nullptr;
    lock = std::make_unique<LockedBlock>(block);
    if (lock->Bytes() == nullptr) {
        lock.reset();
        platform::GlobalFreeBlock(block);
        return nullptr;
    }
    return block;
}

} // namespace

// Writes 16 bits, a sizeImage of 0 and no colours. Each row copies 2 x stride bytes into a padded
// slot, so with stride 3 the last 2 of its 8 bytes stay zero from the allocation.
platform::GlobalHandle CreatePackedDIB(const CKIPImage16Bit& image) {
    if (!image.IsValid())
        return nullptr;
    std::uint32_t rowBytes = SixteenBitRowBytes(image.GetStride());
    std::unique_ptr<LockedBlock> lock;
    platform::GlobalHandle block =
        AllocateLocked(kHeaderSize + std::uint64_t{rowBytes} * image.GetHeight(), lock);
    if (block == nullptr)
        return nullptr;
    std::uint8_t* bytes = lock->Bytes();
    StoreHeader(bytes, static_cast<std::int32_t>(image.GetWidth()),
                static_cast<std::int32_t>(image.GetHeight()), 16, 0, image.GetResolutionXPPM(),
                image.GetResolutionYPPM(), 0);
    for (std::uint32_t row = 0; row < image.GetHeight(); ++row)
        std::memcpy(bytes + kHeaderSize + std::size_t{row} * rowBytes, image.GetRow(row),
                    2 * std::size_t{image.GetStride()});
    return block;
}

// A 24-bit image gets no table; otherwise the given table, or the image's own when none is given,
// sets the entry count. Entries are written only when the image's own table is non-empty;
// otherwise their space is reserved and left as allocated.
platform::GlobalHandle CKIPImage::CreatePackedDIB(const std::vector<std::uint32_t>* table) const {
    if (bits_ == nullptr)
        return nullptr;
    const std::vector<std::uint32_t> none;
    const std::vector<std::uint32_t>& colours =
        bitsPerPixel_ == 24 ? none : (table != nullptr ? *table : colourTable_);
    bool writeTable = bitsPerPixel_ != 24 && !colourTable_.empty();
    std::unique_ptr<LockedBlock> lock;
    platform::GlobalHandle block =
        AllocateLocked(kHeaderSize + 4ull * colours.size() + imageSize_, lock);
    if (block == nullptr)
        return nullptr;
    std::uint8_t* bytes = lock->Bytes();
    auto count = static_cast<std::uint32_t>(colours.size());
    StoreHeader(bytes, static_cast<std::int32_t>(width_), static_cast<std::int32_t>(height_),
                static_cast<std::uint16_t>(bitsPerPixel_), imageSize_, GetResolutionXPPM(),
                GetResolutionYPPM(), count);
    std::uint8_t* at = bytes + kHeaderSize;
    if (writeTable) {
        for (std::uint32_t entry : colours) {
            StoreLittleEndian(at, entry);
            at += 4;
        }
    } else {
        at += 4 * colours.size();
    }
    // The pixel bits are copied as one block, so rows keep their stored order and pitch.
    std::memcpy(at, bits_, imageSize_);
    return block;
}

// Dispatches on bit count. 16-bit data is imported whole and then converted to an 8-bit grey
// image; any other count, such as 4, is rejected.
std::unique_ptr<CKIPImage> ImageFromPackedDIB(const std::uint8_t* dib, std::size_t size) {
    DibHeader header;
    if (!ReadHeader(dib, size, header) || !CheckPlanesAndCompression(header))
        return nullptr;
    switch (header.bitCount) {
    case 1:
    case 8:
        return IndexedFromDib(dib, size, header);
    case 16: {
        auto sixteen = Image16FromPackedDIB(dib, size);
        return sixteen ? ConvertTo8Bit(sixteen.get()) : nullptr;
    }
    case 24:
        return TrueColourFromDib(dib, size, header);
    case 32:
        return FromDib32(dib, size, header);
    default:
        SetLastImageError(kImageErrorColorBits, "Unsupported number of color bits %lu",
                          header.bitCount);
        return nullptr;
    }
}

// Only 16-bit data is accepted. Any masks are skipped, not applied, so samples are copied as
// stored.
std::unique_ptr<CKIPImage16Bit> Image16FromPackedDIB(const std::uint8_t* dib, std::size_t size) {
    DibHeader header;
    if (!ReadHeader(dib, size, header) || !CheckPlanesAndCompression(header))
        return nullptr;
    if (header.bitCount != 16) {
        SetLastImageError(kImageErrorColorBits, "Unsupported number of color bits %lu",
                          header.bitCount);
        return nullptr;
    }
    // Width rounded up to even, so a row of 2 x stride bytes is already a multiple of 4; width 5
    // gives stride 6 and 12 bytes.
    std::uint64_t stride = (header.width + 1) / 2 * 2;
    std::size_t masks = MaskBytes(header);
    if (!Fits(size, kHeaderSize, masks) ||
        !Fits(size, kHeaderSize + masks, 2 * stride * header.height)) {
        InvalidImage();
        return nullptr;
    }
    auto image = std::make_unique<CKIPImage16Bit>();
    if (!image->Create(static_cast<std::uint32_t>(header.width),
                       static_cast<std::uint32_t>(header.height),
                       static_cast<std::uint32_t>(stride), 16, 1, 1)) {
        SetLastImageError(kImageErrorOutOfMemory, "Out of memory");
        return nullptr;
    }
    image->SetResolutionPPM(static_cast<std::uint32_t>(header.xPelsPerMeter),
                            static_cast<std::uint32_t>(header.yPelsPerMeter));
    CopyRows(reinterpret_cast<std::uint8_t*>(image->GetPixels()), 2 * stride,
             dib + kHeaderSize + masks, 2 * stride, 2 * stride, image->GetHeight(), header.topDown);
    return image;
}

// ORs every sample within the width of each row. Samples 0x0300 and 0x0010 give 0x0310, whose
// highest bit is 9, so the result is 10.
std::uint32_t SignificantBits(const CKIPImage16Bit& image) {
    std::uint32_t all = 0;
    for (std::uint32_t y = 0; y < image.GetHeight(); ++y) {
        const std::uint16_t* row = image.GetRow(y);
        for (std::uint32_t x = 0; x < image.GetWidth(); ++x)
            all |= row[x];
    }
    return BitsOf(all);
}

// Examines bits 0 to 15 only and returns at least 1, so a picture of zeros still gives a 2-entry
// table.
std::uint32_t BitsOf(std::uint32_t value) {
    std::uint32_t bits = 1;
    for (std::uint32_t bit = 0; bit < 16; ++bit) {
        if (value & (1u << bit))
            bits = bit + 1;
    }
    return bits;
}

// Uses GetResolutionX and GetResolutionY, not the per-metre values, and attaches
// MakeGreyColourTable.
std::unique_ptr<CKIPImage> NewEightBitImage(const CKIPImage16Bit& image) {
    auto result = std::make_unique<CKIPImage>();
    if (!result->Create("", image.GetWidth(), image.GetHeight(), image.GetResolutionX(),
                        image.GetResolutionY(), 8))
        return nullptr;
    result->SetColourTable(MakeGreyColourTable());
    return result;
}

// Has 2^bits entries. From 8 bits up, values shift down by bits - 8, so at 10 bits 1023 gives 255.
// Below 8 bits they scale by 255 / 2^bits and truncate, so at 4 bits 15 gives 239.
std::vector<std::uint8_t> EightBitTable(std::uint32_t bits) {
    std::vector<std::uint8_t> table(std::size_t{1} << bits);
    for (std::uint32_t i = 0; i < table.size(); ++i) {
        table[i] = bits >= 8 ? static_cast<std::uint8_t>(i >> (bits - 8))
                             : static_cast<std::uint8_t>(
                                   std::min(255.0, std::trunc(i * (1.0 / (1u << bits)) * 255)));
    }
    return table;
}

std::unique_ptr<CKIPImage> ConvertTo8Bit(const CKIPImage16Bit* image, ProgressCallback progress) {
    if (image == nullptr || !image->IsValid())
        return nullptr;
    auto result = NewEightBitImage(*image);
    if (!result)
        return nullptr;
    // The table covers every sample, because SignificantBits includes the highest bit set in any
    // sample within the width.
    const std::vector<std::uint8_t> table = EightBitTable(SignificantBits(*image));
    const std::uint32_t width = image->GetWidth();
    // Progress y / height is reported after each row, so the last report is (height - 1) / height.
    for (std::uint32_t y = 0; y < image->GetHeight(); ++y) {
        LookUpSamples(image->GetRow(y), result->GetStoredRow(y), width, table.data());
        if (progress != nullptr)
            progress(static_cast<double>(y) / image->GetHeight());
    }
    return result;
}
