// What tovi-host puts into a DICOM file and how it names an archive: the
// values the host gives, the coded teeth, region and orientation.

#include <gtest/gtest.h>

#include "tools/host/DentalCodes.h"
#include "tools/host/DicomStore.h"
#include "tools/host/DicomStudy.h"

TEST(HostDicom, PatientValuesAreCheckedAsTheirAttributesNeed) {
    // By the Gregorian rule, 2000 is divisible by 400 and has 29 February. 1900 is divisible by
    // 100 but not by 400, so it has none.
    EXPECT_EQ(CheckDate("20000229"), ""); // a leap year
    EXPECT_NE(CheckDate("19000229"), ""); // not one
    // April has no 31st, and a date written with hyphens fails. The dates that pass are eight bare
    // digits.
    EXPECT_NE(CheckDate("20230431"), "");
    EXPECT_NE(CheckDate("2023-04-01"), "");
    // A valid date after today fails with this exact text.
    EXPECT_EQ(CheckDate("29991231"), "the birth date lies in the future");
    EXPECT_EQ(CheckSex("O"), "");
    // Sex codes are case sensitive, so a lowercase m fails.
    EXPECT_NE(CheckSex("m"), "");
    EXPECT_EQ(CheckPersonName("Doe^Jane^Q^Dr^Jr"), "");
    // A name may have five ^ components but not six, and three = groups but not four.
    EXPECT_NE(CheckPersonName("A^B^C^D^E^F"), "");
    EXPECT_EQ(CheckPersonName("Yamada^Tarou=山田^太郎=やまだ^たろう"), "");
    EXPECT_NE(CheckPersonName("A=B=C=D"), "");
    // The 64 limit holds at 64 and fails at 65.
    EXPECT_EQ(CheckPersonName(std::string(64, 'x')), "");
    EXPECT_NE(CheckPersonName(std::string(65, 'x')), "");
    // Characters, not bytes: 64 two-byte letters still fit.
    std::string umlauts;
    for (int i = 0; i < 64; ++i)
        umlauts += "\xC3\xA4";
    EXPECT_EQ(CheckPersonName(umlauts), "");
    // A backslash, a control byte and a cut UTF-8 sequence each make a patient ID fail.
    EXPECT_NE(CheckPatientId("P\\1"), "");
    EXPECT_NE(CheckPatientId("P\x01"), "");
    EXPECT_NE(CheckPatientId("\xC3"), ""); // cut UTF-8
    // An accession number fails at 17 characters.
    EXPECT_NE(CheckAccession(std::string(17, '1')), "");
    EXPECT_EQ(CheckUid("1.2.826.0.1.3680043.9.7.42"), "");
    EXPECT_EQ(CheckUid("0.10.0"), "");
    // A UID fails with a leading zero in a component, an empty component at either end or in the
    // middle, a letter, or no text. A lone 0 component passes.
    for (const char* uid : {"1.02", ".1", "1.", "1..2", "1.a", ""})
        EXPECT_NE(CheckUid(uid), "") << uid;
    // A UID longer than 64 characters fails.
    EXPECT_NE(CheckUid(std::string(65, '1')), "");
    DicomStudy study;
    study.patientName = "Müller^Jörg";
    // One non-ASCII name makes the whole study non-ASCII.
    EXPECT_FALSE(IsAscii(study));
    study.patientName = "Mueller^Joerg";
    EXPECT_TRUE(IsAscii(study));
}

TEST(HostDicom, TeethRegionAndOrientationAreCodedInSnomedCt) {
    // The first mask holds permanent teeth and the second primary ones. The three permanent bits
    // come first, in bit order, and then the primary one, giving four codes.
    const std::vector<DentalCode> teeth = ToothCodes((1u << 0) | (1u << 29) | (1u << 31), 1u);
    ASSERT_EQ(teeth.size(), 4u);
    EXPECT_EQ(teeth[0].value, "68085002");
    EXPECT_EQ(teeth[0].meaning, "Maxillary right third molar tooth");
    EXPECT_EQ(teeth[1].value, "28480000");
    EXPECT_EQ(teeth[1].meaning, "Mandibular right first molar tooth");
    EXPECT_EQ(teeth[2].value, "38994002");
    EXPECT_EQ(teeth[3].value, "27855007");
    EXPECT_EQ(teeth[3].meaning, "Deciduous maxillary right second molar tooth");
    // Bit 19 of the primary mask has its own code, and two empty masks give no codes.
    EXPECT_EQ(ToothCodes(0, 1u << 19)[0].value, "61868007");
    EXPECT_EQ(ToothCodes(0, 0).size(), 0u);

    EXPECT_EQ(AnatomicRegion(1u << 7, 0).value, "70925003");      // tooth 8: Maxilla
    EXPECT_EQ(AnatomicRegion(1u << 29, 0).value, "91609006");     // tooth 30: Mandible
    EXPECT_EQ(AnatomicRegion(0, 1u << 10).value, "91609006");     // K: Mandible
    // Teeth from both jaws give one code for both, and no teeth give the general jaw region.
    EXPECT_EQ(AnatomicRegion(1u << 2, 1u << 10).value, "661005"); // both jaws
    EXPECT_EQ(AnatomicRegion(0, 0).meaning, "Jaw region");
    // The side letters L, R and B each map to their own code.
    EXPECT_EQ(RegionSide("L").value, "7771000");
    EXPECT_EQ(RegionSide("R").value, "24028007");
    EXPECT_EQ(RegionSide("B").value, "51440002");

    // H/L/A gives L\F, H/R/P gives A\F and H/L/P gives P\F, so both the second and third letters
    // count. A bare H, or the two-part H/P, falls back to L\F.
    EXPECT_EQ(PatientOrientation("H"), "L\\F");
    EXPECT_EQ(PatientOrientation("H/L/A"), "L\\F");
    EXPECT_EQ(PatientOrientation("H/R/P"), "A\\F");
    EXPECT_EQ(PatientOrientation("H/L/P"), "P\\F");
    EXPECT_EQ(PatientOrientation("H/P"), "L\\F");
}

TEST(HostDicom, AnArchiveIsNamedAsAetAtHostAndPort) {
    Archive archive;
    std::string error;
    // The text splits at @ into the AE title and at : into host and port, and Name rebuilds the
    // same text.
    ASSERT_TRUE(ParseArchive("PACS@pacs.practice.lan:104", archive, error)) << error;
    EXPECT_EQ(archive.calledAeTitle, "PACS");
    EXPECT_EQ(archive.host, "pacs.practice.lan");
    EXPECT_EQ(archive.port, 104u);
    EXPECT_EQ(archive.Name(), "PACS@pacs.practice.lan:104");
    // These are rejected: no @, a missing or empty port, an empty host or AE title, port 0 or
    // above 65535, trailing non-digits, an AE title over 16 characters, and a backslash in the
    // title.
    for (const char* text :
         {"pacs:104", "PACS@host", "PACS@host:", "PACS@:104", "@host:104", "PACS@host:0",
          "PACS@host:65536", "PACS@host:1x", "A_VERY_LONG_AE_TITLE@host:104", "A\\B@host:104"})
        EXPECT_FALSE(ParseArchive(text, archive, error)) << text;
    EXPECT_EQ(CheckAeTitle("TOVIHOST"), "");
    // An AE title of only spaces fails, as does one of 17 characters.
    EXPECT_NE(CheckAeTitle("    "), "");
    EXPECT_NE(CheckAeTitle(std::string(17, 'A')), "");
}
