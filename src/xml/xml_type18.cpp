// Type-18 reader of the XML encoding: the DNA record. Its record-level groups, then "biom:DNASample" with
// the payload, the laboratory, the capture detail, the donor, pedigree and profiles. The electropherogram
// screenshots stay base64 text.
#include "xml_blocks.h"

namespace corvane {

namespace {

// SAMPLE, without a slash, is the base of DNA. The laboratory, capture, donor, pedigree, profile
// and genotype prefixes all derive from DNA, so every row after the cross references is read below
// biom:DNASample.
#define SAMPLE "biom:DNASample"
#define DNA SAMPLE "/"
#define LAB DNA "biom:DNALaboratory/"
// ACC_ELEMENT is the bare accreditation element and serves as the condition of the When entry for
// row 3. ACC adds "/" so that the level and scope codes are read as its children.
#define ACC_ELEMENT LAB "biom:DNALaboratoryAccreditation"
#define ACC ACC_ELEMENT "/"
// Row 998 spells out DNA "biom:BiometricCaptureDetail" rather than using CAP, because GroupPart is
// given the element itself without the trailing separator.
#define CAP DNA "biom:BiometricCaptureDetail/"
// COUNTRY has no trailing slash, so suffixes extend the element name instead of adding a child.
// COUNTRY "ISO3166Alpha2Code" becomes
// "biom:DNASample/biom:DNALaboratory/biom:DNALaboratoryProcessingCountryISO3166Alpha2Code".
#define COUNTRY LAB "biom:DNALaboratoryProcessingCountry"
// DONOR, PED, PRF, STR, MITO and GAP are the prefixes for rows 6, 9, 15, 16, 17 and 21
// respectively. Each ends in "/" so child names can be glued on.
#define DONOR DNA "biom:DNADonor/"
#define PED DNA "biom:DNAPedigree/"
#define PRF DNA "biom:DNAProfile/"
#define STR DNA "biom:DNASTRProfile/"
#define MITO DNA "biom:DNAMitochondrialData/"
#define GAP DNA "biom:DNAGenotypeAllelePair/"
// An electropherogram or its ladder (row ROW, element E below the sample).
#define ELECTROPHEROGRAM_ROW(ROW, E)                                                                             \
  AppendRow(ROW, {Part(DNA E "/biom:DNAElectropherogramIdentification/nc:IdentificationID"),                     \
                  Part(DNA E "/biom:DNAElectropherogramFileStorageText"),                                        \
                  Part(DNA E "/biom:DNAElectropherogramDataDescriptionText"),                                    \
                  Part(DNA E "/biom:DNAElectropherogramBinaryObject"),                                           \
                  Part(DNA E "/biom:DNAElectropherogramScreenshotImage/nc:BinaryBase64Object")})

// Row 3 is assembled from five entries and row 16 from two. In each case the first is an AppendRow
// and the later ones are AppendMore or ListInto entries sharing the row number, so their relative
// order in the table fixes the order of the parts. Row 13 holds the capture date here, and rows 19
// and 23 differ only in the element passed to ELECTROPHEROGRAM_ROW.
constexpr XmlRow kType18Rows[] = {
    CORVANE_HEADER_ROWS,
    UserDefinedRow(200),
    CORVANE_ANN_ROW,
    SingleRow(992, {Part("biom:Type2CrossReferenceIdentification/nc:IdentificationID")}),
    CORVANE_ASC_ROW,
    // The laboratory: unit and category, the accreditation (its level, or an empty part, then every scope
    // code), name and contact, every processing country form found, the international organisation.
    AppendRow(3, {Part(LAB "biom:DNALaboratoryUnitCategoryCode"), Part(LAB "biom:DNALaboratoryCategoryCode")}),
    When(ACC_ELEMENT, Row(3, {Part(ACC "biom:DNALaboratoryAccreditationLevelCode", nullptr, "")}, XmlRowKind::AppendMore)),
    Row(3, {Part(ACC "biom:DNALaboratoryAccreditationScopeCode")}, XmlRowKind::ListInto),
    Row(3, {Part(LAB "nc:OrganizationName"), Part(LAB "nc:OrganizationPrimaryContactInformation/nc:ContactInformationDescriptionText"),
            Part(COUNTRY "ISO3166Alpha2Code"), Part(COUNTRY "ISO3166Alpha3Code"), Part(COUNTRY "ISO3166NumericCode"),
            Part(COUNTRY "GENCAlpha2Code"), Part(COUNTRY "GENCAlpha3Code"),
            // Found under either name.
            Part(COUNTRY "GENCNumeric|biom:DNALaboratoryProcessingCountryGENCNumericCode")},
        XmlRowKind::AppendMore),
    Row(3, {Part(LAB "biom:DNALaboratoryInternationalOrganizationName")}, XmlRowKind::AppendMore),
    SingleRow(4, {Part(CAP "biom:CaptureOrganization/nc:OrganizationIdentification/nc:IdentificationID")}),
    SingleRow(993, {Part(CAP "biom:CaptureOrganization/nc:OrganizationName")}),
    SingleRow(13, {Part(CAP "biom:CaptureDate/nc:Date")}),
    Row(998, {GroupPart(DNA "biom:BiometricCaptureDetail", kGeoGroup)}),
    SingleRow(5, {Part(DNA "biom:DNAAnalysisQuantityCode")}),
    AppendRow(6, {Part(DONOR "biom:DNADonorCategoryCode"), Part(DONOR "nc:PersonSexCode"),
                  Part(DONOR "biom:DNADonorLastContactDate/nc:Date"), Part(DONOR "nc:PersonBirthDate/nc:Date"),
                  Part(DONOR "nc:PersonEthnicityText"), Part(DONOR "biom:DNADonorDentalRecordsAvailableCode"),
                  Part(DONOR "biom:DNADonorCollectionLocationDescriptionText"), Part(DONOR "biom:DNADonorStatusCode")}),
    SingleRow(7, {Part(DNA "biom:DNAClaimedRelationshipCode")}),
    SingleRow(8, {Part(DNA "biom:DNAValidatedRelationshipCode")}),
    AppendRow(9, {Part(PED "biom:DNAPedigreeIdentification/nc:IdentificationID"),
                  Part(PED "biom:DNAPedigreeMemberIdentification/nc:IdentificationID"), Part(PED "biom:DNAPedigreeMemberStatusCode"),
                  Part(PED "biom:DNAPedigreeSampleIdentification/nc:IdentificationID"),
                  Part(PED "biom:DNAPedigreeFatherIdentification/nc:IdentificationID"),
                  Part(PED "biom:DNAPedigreeMotherIdentification/nc:IdentificationID"), Part(PED "biom:DNAPedigreeCommentText")}),
    AppendRow(10, {Part(DNA "biom:DNASampleOrigin/biom:DNACellularCategoryCode"),
                   Part(DNA "biom:DNASampleOrigin/biom:DNASampleOriginCode")}),
    SingleRow(11, {Part(DNA "biom:DNATypingTechnologyCategoryCode")}),
    SingleRow(12, {Part(DNA "biom:DNASampleCollectionMethodText")}),
    SingleRow(14, {Part(DNA "biom:DNAProfileStorageDate/nc:Date")}),
    AppendRow(15, {Part(PRF "biom:DNAProfileCategoryCode"), Part(PRF "biom:DNAProfileResultCode"),
                   Part(PRF "biom:DNAProfileIdentification/nc:IdentificationID"), Part(PRF "biom:DNAProfileSupplementalText"),
                   Part(PRF "biom:DNAProfileCommentText")}),
    AppendRow(16, {Part(STR "biom:DNASTRProfileCategoryCode"), Part(STR "biom:DNALocusIdentification/nc:IdentificationID"),
                   Part(STR "biom:DNAAlleleIndicator"), Part(STR "biom:DNALocusAnalysisIndicator"),
                   Part(STR "biom:DNAPreciseCallIndicator"), Part(STR "biom:DNAAlleleCall1Text"),
                   Part(STR "biom:DNAAlleleCall2Text"), Part(STR "biom:DNAAlleleCall3Text")}),
    Row(16, {Part(STR "biom:DNABatchIdentification/nc:IdentificationID"),
             Part(STR "biom:DNAElectropherogramIdentification/nc:IdentificationID"),
             Part(STR "biom:DNAElectropherogramLadderIdentification/nc:IdentificationID"),
             Part(STR "biom:DNAKit/biom:DNAKitIdentification/nc:IdentificationID"), Part(STR "biom:DNAKit/biom:DNAKitName"),
             Part(STR "biom:DNAKit/biom:DNAKitManufacturerName"), Part(STR "biom:DNAKit/biom:DNAKitDescriptionText")},
        XmlRowKind::AppendMore),
    AppendRow(17, {Part(MITO "biom:DNAMitoControlRegion1Text"), Part(MITO "biom:DNAMitoControlRegion2Text"),
                   Part(MITO "biom:DNAMitoBaseStartNumeric"), Part(MITO "biom:DNAMitoBaseEndNumeric"),
                   Part(MITO "biom:DNAMitoBaseAdenineQuantity"), Part(MITO "biom:DNAMitoBaseGuanineQuantity"),
                   Part(MITO "biom:DNAMitoBaseCytosineQuantity"), Part(MITO "biom:DNAMitoBaseThymineQuantity")}),
    SingleRow(18, {Part(DNA "biom:DNAUserDefinedProfile")}),
    ELECTROPHEROGRAM_ROW(19, "biom:DNAElectropherogram"),
    SingleRow(20, {Part(DNA "biom:DNAGenotypeDistributionCode")}),
    AppendRow(21, {Part(GAP "biom:DNALocusIdentification/nc:IdentificationID"), Part(GAP "biom:DNAGenotypeAllelePairText"),
                   Part(GAP "biom:DNAGenotypeWeightNumeric")}),
    SingleRow(22, {Part(DNA "biom:DNACommentText")}),
    ELECTROPHEROGRAM_ROW(23, "biom:DNAElectropherogramLadder"),
};

#undef SAMPLE
#undef DNA
#undef LAB
#undef ACC_ELEMENT
#undef ACC
#undef CAP
#undef COUNTRY
#undef DONOR
#undef PED
#undef PRF
#undef STR
#undef MITO
#undef GAP
#undef ELECTROPHEROGRAM_ROW

}  // namespace

// The payload path names biom:DNASample literally because SAMPLE and DNA are undefined by this
// point.
const XmlRecordReader kXmlType18Reader{18, kType18Rows, "biom:DNASample/nc:BinaryBase64Object", true};

}  // namespace corvane
