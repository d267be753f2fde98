/*
 * Builds a DICOM file from a captured DIB, the capture's description record and the host's study
 * details, through DCMTK. WriteDicomFile parses the DIB, then fills the data set in fixed order:
 * patient, study and series attributes, image attributes with coded anatomy, an empty acquisition
 * context sequence, then pixel attributes and data, and saves it. Every attribute goes through
 * Dataset, whose flag keeps the first failure and skips later writes, so one check decides between
 * saving and an error. CompleteStudy only fills UIDs the host left empty; WriteDicomFile writes
 * whatever the study holds.
 */
#include "tools/host/DicomFile.h"

#include <dcmtk/dcmdata/dctk.h>

#include <algorithm>
#include <cstring>

#include "tools/host/DentalCodes.h"
#include "tools/host/DibFiles.h"
#include "tools/host/OptionFields.h"

namespace {

// Generates a UID under DCMTK's site instance root; the 100-byte buffer exceeds the 64 characters
// a DICOM UID may have.
std::string NewUid() {
    char uid[100];
    dcmGenerateUniqueIdentifier(uid, SITE_INSTANCE_UID_ROOT);
    return uid;
}

// Wraps a DcmItem so writing stops at the first failure: every later Put, PutNumber or PutCode
// does nothing and Ok stays false.
class Dataset {
public:
    explicit Dataset(DcmItem& item) : item_(item) {}
    void Put(const DcmTagKey& tag, const std::string& value) {
        if (ok_)
            ok_ = item_.putAndInsertString(tag, value.c_str()).good();
    }
    void PutNumber(const DcmTagKey& tag, Uint16 value) {
        if (ok_)
            ok_ = item_.putAndInsertUint16(tag, value).good();
    }
    // The new code item, to nest further codes in; null on failure.
    DcmItem* PutCode(const DcmTagKey& sequence, const DentalCode& code) {
        DcmItem* item = nullptr;
        // Item number -2 makes DCMTK append a new item, so repeated calls on one sequence build a
        // list, one item per code.
        if (ok_)
            ok_ = item_.findOrCreateSequenceItem(sequence, item, -2).good();
        if (ok_) {
            // The code's three attributes go through a nested Dataset whose flag is copied back,
            // so one failed field fails the whole data set.
            Dataset entry(*item);
            entry.Put(DCM_CodeValue, code.value);
            entry.Put(DCM_CodingSchemeDesignator, "SCT");
            entry.Put(DCM_CodeMeaning, code.meaning);
            ok_ = entry.ok_;
        }
        // Callers nest modifier codes into the returned item.
        return ok_ ? item : nullptr;
    }
    bool Ok() const { return ok_; }
    // Folds in the flag of a Dataset built on a nested item, whose failures this one cannot see
    // otherwise.
    void Merge(const Dataset& nested) { ok_ = ok_ && nested.ok_; }

private:
    DcmItem& item_;
    bool ok_ = true;
};

// Reads 32 bits in host byte order, or 0 when the record is too short, which the mask offsets
// below read as no teeth.
std::uint32_t Read32(const std::vector<std::uint8_t>& record, std::size_t offset) {
    std::uint32_t value = 0;
    if (record.size() >= offset + 4)
        std::memcpy(&value, record.data() + offset, 4);
    return value;
}

// The imaged teeth as the primary anatomic structures.
void PutTeeth(Dataset& data, std::uint32_t permanentTeeth, std::uint32_t primaryTeeth) {
    // Failures latch in `data`, so the loop needs no per-call check.
    for (const DentalCode& tooth : ToothCodes(permanentTeeth, primaryTeeth))
        data.PutCode(DCM_PrimaryAnatomicStructureSequence, tooth);
}

void PutPatientStudySeries(Dataset& data, const std::vector<std::uint8_t>& description,
                           const DicomStudy& study) {
    // ISO_IR 100 when IsAscii reports the study as ASCII, otherwise ISO_IR 192, which is UTF-8.
    data.Put(DCM_SpecificCharacterSet, IsAscii(study) ? "ISO_IR 100" : "ISO_IR 192");
    data.Put(DCM_SOPClassUID, RecordText(description, 4, 64));
    data.Put(DCM_SOPInstanceUID, NewUid());
    data.Put(DCM_PatientName, study.patientName);
    data.Put(DCM_PatientID, study.patientId);
    data.Put(DCM_PatientBirthDate, study.birthDate);
    data.Put(DCM_PatientSex, study.sex);
    data.Put(DCM_StudyInstanceUID, study.studyUid);
    // Study date and time are the moment of writing, each read from the clock separately.
    data.Put(DCM_StudyDate, LocalNow("%Y%m%d"));
    data.Put(DCM_StudyTime, LocalNow("%H%M%S"));
    // Written as an empty value rather than left out.
    data.Put(DCM_ReferringPhysicianName, "");
    data.Put(DCM_StudyID, study.studyId);
    data.Put(DCM_AccessionNumber, study.accession);
    data.Put(DCM_Modality, RecordText(description, 68, 32));
    data.Put(DCM_SeriesInstanceUID, study.seriesUid);
    data.Put(DCM_SeriesNumber, "1");
    data.Put(DCM_PresentationIntentType, "FOR PRESENTATION");
    data.Put(DCM_Manufacturer, RecordText(description, 100, 64));
    data.Put(DCM_InstitutionName, RecordText(description, 164, 128));
    data.Put(DCM_SoftwareVersions, RecordText(description, 420, 64));
    data.Put(DCM_StationName, RecordText(description, 484, 16));
}

void PutImage(Dataset& data, const std::vector<std::uint8_t>& description,
              const std::string& teethText, int instanceNumber) {
    // Both teeth masks come from fixed offsets of the description; a short record gives 0 for
    // both.
    const std::uint32_t permanentTeeth = Read32(description, 1572);
    const std::uint32_t primaryTeeth = Read32(description, 1576);
    data.Put(DCM_InstanceNumber, std::to_string(instanceNumber));
    // The orientation text at 1216 becomes row and column directions; "H/R/P", for example, gives
    // A\F.
    data.Put(DCM_PatientOrientation, PatientOrientation(RecordText(description, 1216, 64)));
    data.Put(DCM_ContentDate, LocalNow("%Y%m%d"));
    data.Put(DCM_ContentTime, LocalNow("%H%M%S"));
    data.Put(DCM_ImageType, "ORIGINAL\\PRIMARY");
    data.Put(DCM_BurnedInAnnotation, "YES"); // the family's label
    data.Put(DCM_LossyImageCompression, "00");
    // The same laterality text at 1280 also supplies the side of an image without teeth below.
    data.Put(DCM_ImageLaterality, RecordText(description, 1280, 32));
    // The description's region is an SNOMED RT code; the file carries its SNOMED CT successor.
    DcmItem* region =
        data.PutCode(DCM_AnatomicRegionSequence, AnatomicRegion(permanentTeeth, primaryTeeth));
    // The tooth codes follow the region, one item each in the primary anatomic structure sequence.
    PutTeeth(data, permanentTeeth, primaryTeeth);
    // Without teeth the region needs its side as a modifier.
    if (region != nullptr && permanentTeeth == 0 && (primaryTeeth & 0xFFFFFu) == 0) {
        Dataset regionItem(*region);
        regionItem.PutCode(DCM_AnatomicRegionModifierSequence,
                           RegionSide(RecordText(description, 1280, 32)));
        // Copies the nested writer's flag so a failed modifier fails the file.
        data.Merge(regionItem);
    }
    // Keeps the host's teeth text and the raw orientation text in a free-text comment.
    data.Put(DCM_ImageComments,
             "Teeth " + teethText + "; orientation " + RecordText(description, 1216, 64));
    data.Put(DCM_PixelIntensityRelationship, "LIN");
    data.Put(DCM_PixelIntensityRelationshipSign, "1");
    data.Put(DCM_RescaleIntercept, "0");
    data.Put(DCM_RescaleSlope, "1");
    data.Put(DCM_RescaleType, "US");
    data.Put(DCM_PresentationLUTShape, "IDENTITY");
    data.Put(DCM_DetectorType, "SCINTILLATOR");
    data.Put(DCM_PositionerType, "NONE");
}

void PutPixels(Dataset& data, DcmDataset& dataset, const std::vector<std::uint8_t>& dib,
               const DibLayout& layout) {
    // Falls back to 50000 pixels per metre, 0.02 mm per pixel, when the DIB gives no resolution,
    // and Y falls back to X; 40000 pixels per metre would give 0.025 mm.
    const double pixelsPerMeter = layout.pixelsPerMeterX > 0 ? layout.pixelsPerMeterX : 50000;
    char spacing[64];
    std::snprintf(spacing, sizeof spacing, "%.6g\\%.6g", 1000.0 / pixelsPerMeter,
                  1000.0 / (layout.pixelsPerMeterY > 0 ? layout.pixelsPerMeterY : pixelsPerMeter));
    data.Put(DCM_ImagerPixelSpacing, spacing);
    data.PutNumber(DCM_SamplesPerPixel, 1);
    data.Put(DCM_PhotometricInterpretation, "MONOCHROME2");
    // Height and width are narrowed to 16 bits.
    data.PutNumber(DCM_Rows, static_cast<Uint16>(layout.height));
    data.PutNumber(DCM_Columns, static_cast<Uint16>(layout.width));
    const auto bits = static_cast<Uint16>(layout.bitCount);
    data.PutNumber(DCM_BitsAllocated, bits);
    data.PutNumber(DCM_BitsStored, bits);
    data.PutNumber(DCM_HighBit, static_cast<Uint16>(bits - 1));
    data.PutNumber(DCM_PixelRepresentation, 0);
    // Rows are packed with no padding: 1000 pixels of 16 bits make 2000 bytes, of 8 bits 1000
    // bytes.
    const std::size_t rowBytes = static_cast<std::size_t>(layout.width) * bits / 8;
    std::vector<std::uint8_t> pixels(rowBytes * static_cast<std::size_t>(layout.height));
    // Smallest and largest stored value over the image, for the window below.
    std::uint32_t lowest = 0xFFFF, highest = 0;
    for (int row = 0; row < layout.height; ++row) {
        const std::uint8_t* source = DibRow(dib, layout, row);
        std::uint8_t* target = pixels.data() + rowBytes * static_cast<std::size_t>(row);
        for (int x = 0; x < layout.width; ++x) {
            std::uint32_t value;
            // 16-bit samples are copied unchanged and read little-endian to track the range.
            if (bits == 16) {
                std::memcpy(&target[2 * x], &source[2 * x], 2);
                value = static_cast<std::uint32_t>(source[2 * x] | source[2 * x + 1] << 8);
            } else {
                // Other depths map each source byte to a grey level through DibGrey; the mapped
                // value is what is stored and measured.
                target[x] = DibGrey(dib, layout, source[x]);
                value = target[x];
            }
            lowest = std::min(lowest, value);
            highest = std::max(highest, value);
        }
    }
    char window[32];
    // The window centre is the midpoint rounded up: lowest 100 and highest 3000 give 1550.
    std::snprintf(window, sizeof window, "%u", (lowest + highest + 1) / 2);
    data.Put(DCM_WindowCenter, window);
    // The width spans the range inclusively, 2901 for the same example, and is at least 2, so a
    // flat image still gets a usable window.
    std::snprintf(window, sizeof window, "%u", std::max(highest - lowest + 1, 2u));
    data.Put(DCM_WindowWidth, window);
    // Pixel data is inserted only when every attribute so far succeeded.
    if (!data.Ok())
        return;
    if (bits == 16)
        dataset.putAndInsertUint16Array(DCM_PixelData,
                                        reinterpret_cast<const Uint16*>(pixels.data()),
                                        static_cast<unsigned long>(pixels.size() / 2));
    else
        dataset.putAndInsertUint8Array(DCM_PixelData, pixels.data(),
                                       static_cast<unsigned long>(pixels.size()));
}

} // namespace

// Only empty UIDs are replaced, so completing a study once and writing several captures gives them
// all the same study and series UIDs.
void CompleteStudy(DicomStudy& study) {
    if (study.studyUid.empty())
        study.studyUid = NewUid();
    if (study.seriesUid.empty())
        study.seriesUid = NewUid();
}

bool WriteDicomFile(const std::string& path, const std::vector<std::uint8_t>& dib,
                    const std::vector<std::uint8_t>& description, const std::string& teethText,
                    const DicomStudy& study, int instanceNumber, std::string& error) {
    DibLayout layout;
    // ParseDib supplies its own error text; nothing is built for a DIB it rejects.
    if (!ParseDib(dib, layout, error))
        return false;
    DcmFileFormat file;
    DcmDataset& dataset = *file.getDataset();
    Dataset data(dataset);
    PutPatientStudySeries(data, description, study);
    PutImage(data, description, teethText, instanceNumber);
    DcmItem* context = nullptr;
    // Creating an item creates the sequence too; deleting item 0 then leaves the sequence with no
    // items.
    dataset.findOrCreateSequenceItem(DCM_AcquisitionContextSequence, context, -2);
    dataset.findAndDeleteSequenceItem(DCM_AcquisitionContextSequence, 0); // present and empty
    PutPixels(data, dataset, dib, layout);
    // A single check covers every write because the flag latches the first failure.
    if (!data.Ok()) {
        error = "cannot build the DICOM data set";
        return false;
    }
    // Saved as explicit VR little endian; a failure reports the path and DCMTK's condition text.
    const OFCondition saved = file.saveFile(path.c_str(), EXS_LittleEndianExplicit);
    if (saved.bad()) {
        error = "cannot write " + path + ": " + saved.text();
        return false;
    }
    return true;
}
