#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The coded anatomy of an intra-oral image, in SNOMED CT ("SCT"), the scheme
// that replaced SNOMED RT ("SRT") in the context groups of the dental IOD.
struct DentalCode {
    std::string value;
    std::string meaning;
};

// The imaged teeth (permanent 1 to 32 in the host's numbering, primary A to T)
// as primary anatomic structures, in the host's order.
std::vector<DentalCode> ToothCodes(std::uint32_t permanentTeeth, std::uint32_t primaryTeeth);
// Maxilla, mandible or, for teeth of both jaws or none, the jaw region.
DentalCode AnatomicRegion(std::uint32_t permanentTeeth, std::uint32_t primaryTeeth);
// The patient directions of the rows and columns ("L\F", "A\F", "P\F") of an
// image the plug-in has turned as the dentist views it, facing the patient
// with the crowns towards the occlusal plane: left to right runs to the
// patient's left over the front teeth, and mesially (forward on the right
// side, backward on the left) over the back teeth; down runs to the feet.
// The side of an image without teeth, from the description's laterality (L, R, B).
DentalCode RegionSide(const std::string& laterality);
// `view` is the description's orientation text ("H", "H/R/P", "H/L/A" ...).
std::string PatientOrientation(const std::string& view);
