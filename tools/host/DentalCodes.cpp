/*
 * Maps the host's tooth bit masks and the description's text fields to SNOMED CT codes for a DICOM
 * image. Bit n of the permanent mask selects tooth n+1 and bit n of the primary mask the letter n
 * places after A; both tables are in that order, upper jaw first. ToothCodes lists one code per
 * set bit, AnatomicRegion picks a jaw from which halves of the masks are set, and RegionSide and
 * PatientOrientation choose among fixed answers by the text given.
 */
#include "tools/host/DentalCodes.h"

namespace {

// SNOMED CT body structures of the teeth, in the host's order: permanent
// teeth 1 to 32 from the upper right third molar round to the lower right
// third molar, primary teeth A to T from the upper right second molar.
const DentalCode kPermanentTeeth[32] = {
    {"68085002", "Maxillary right third molar tooth"},
    {"7121006", "Maxillary right second molar tooth"},
    {"5140004", "Maxillary right first molar tooth"},
    {"36492000", "Maxillary right second premolar tooth"},
    {"57826002", "Maxillary right first premolar tooth"},
    {"80647007", "Maxillary right canine tooth"},
    {"11712009", "Maxillary right lateral incisor tooth"},
    {"22120004", "Maxillary right central incisor tooth"},
    {"31982000", "Maxillary left central incisor tooth"},
    {"25748002", "Maxillary left lateral incisor tooth"},
    {"72876007", "Maxillary left canine tooth"},
    {"61897005", "Maxillary left first premolar tooth"},
    {"23226009", "Maxillary left second premolar tooth"},
    {"23427002", "Maxillary left first molar tooth"},
    {"66303006", "Maxillary left second molar tooth"},
    {"87704003", "Maxillary left third molar tooth"},
    {"74344005", "Mandibular left third molar tooth"},
    {"48402004", "Mandibular left second molar tooth"},
    {"89625000", "Mandibular left first molar tooth"},
    {"24573005", "Mandibular left second premolar tooth"},
    {"2400006", "Mandibular left first premolar tooth"},
    {"39844006", "Mandibular left canine tooth"},
    {"77130001", "Mandibular left lateral incisor tooth"},
    {"113278005", "Mandibular left central incisor tooth"},
    {"15422005", "Mandibular right central incisor tooth"},
    {"82628004", "Mandibular right lateral incisor tooth"},
    {"47055002", "Mandibular right canine tooth"},
    {"80140008", "Mandibular right first premolar tooth"},
    {"8873007", "Mandibular right second premolar tooth"},
    {"28480000", "Mandibular right first molar tooth"},
    {"40005008", "Mandibular right second molar tooth"},
    {"38994002", "Mandibular right third molar tooth"},
};

// Primary bits 0 to 9 (A to J) are upper teeth and 10 to 19 (K to T) lower, matching
// kUpperPrimary.
const DentalCode kPrimaryTeeth[20] = {
    {"27855007", "Deciduous maxillary right second molar tooth"},
    {"17505006", "Deciduous maxillary right first molar tooth"},
    {"30618001", "Deciduous maxillary right canine tooth"},
    {"65624003", "Deciduous maxillary right lateral incisor tooth"},
    {"88824007", "Deciduous maxillary right central incisor tooth"},
    {"51678005", "Deciduous maxillary left central incisor tooth"},
    {"43622005", "Deciduous maxillary left lateral incisor tooth"},
    {"73937000", "Deciduous maxillary left canine tooth"},
    {"45234009", "Deciduous maxillary left first molar tooth"},
    {"51943008", "Deciduous maxillary left second molar tooth"},
    {"49330006", "Deciduous mandibular left second molar tooth"},
    {"38896004", "Deciduous mandibular left first molar tooth"},
    {"43281008", "Deciduous mandibular left canine tooth"},
    {"14770005", "Deciduous mandibular left lateral incisor tooth"},
    {"89552004", "Deciduous mandibular left central incisor tooth"},
    {"67834006", "Deciduous mandibular right central incisor tooth"},
    {"22445006", "Deciduous mandibular right lateral incisor tooth"},
    {"6062009", "Deciduous mandibular right canine tooth"},
    {"58646007", "Deciduous mandibular right first molar tooth"},
    {"61868007", "Deciduous mandibular right second molar tooth"},
};

// Upper-jaw masks: permanent 1 to 16 and primary A to J; every other bit in the low 32 or 20 is a
// lower tooth.
constexpr std::uint32_t kUpperPermanent = 0x0000FFFFu, kUpperPrimary = 0x000003FFu;

} // namespace

// Permanent codes come first, then primary: permanent 0x2004 with primary 0x1 gives teeth 3, 14
// and A in that order. Primary bits 20 and above have no letter and are skipped.
std::vector<DentalCode> ToothCodes(std::uint32_t permanentTeeth, std::uint32_t primaryTeeth) {
    std::vector<DentalCode> codes;
    for (int tooth = 0; tooth < 32; ++tooth)
        if (permanentTeeth & (1u << tooth))
            codes.push_back(kPermanentTeeth[tooth]);
    for (int letter = 0; letter < 20; ++letter)
        if (primaryTeeth & (1u << letter))
            codes.push_back(kPrimaryTeeth[letter]);
    return codes;
}

DentalCode AnatomicRegion(std::uint32_t permanentTeeth, std::uint32_t primaryTeeth) {
    // Drops primary bits above T so they cannot count as lower teeth through ~kUpperPrimary.
    primaryTeeth &= 0xFFFFFu;
    const bool upper =
        (permanentTeeth & kUpperPermanent) != 0 || (primaryTeeth & kUpperPrimary) != 0;
    const bool lower =
        (permanentTeeth & ~kUpperPermanent) != 0 || (primaryTeeth & ~kUpperPrimary) != 0;
    // Teeth 3 and 14 alone (permanent 0x2004) set only upper bits and give Maxilla; adding tooth
    // 19 (bit 18) sets a lower one and gives Jaw region, as do empty masks.
    if (upper && !lower)
        return {"70925003", "Maxilla"};
    if (lower && !upper)
        return {"91609006", "Mandible"};
    return {"661005", "Jaw region"};
}

// Only the exact texts L and R choose a side; B, an empty text or anything else gives both sides.
DentalCode RegionSide(const std::string& laterality) {
    if (laterality == "L")
        return {"7771000", "Left"};
    if (laterality == "R")
        return {"24028007", "Right"};
    return {"51440002", "Right and left"};
}

std::string PatientOrientation(const std::string& view) {
    // Without /P the answer is L\F; with /P, /R is tested before /L, so "H/R/P" gives A\F, "H/L/P"
    // gives P\F and "H/P" gives L\F.
    if (view.find("/P") == std::string::npos)
        return "L\\F";
    if (view.find("/R") != std::string::npos)
        return "A\\F";
    return view.find("/L") != std::string::npos ? "P\\F" : "L\\F";
}
