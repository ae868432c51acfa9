// Type-18 (DNA) field table: paths below biom:DNASample, or from the record element (Record).
#include "xml_edit_blocks.h"

namespace corvane {

namespace {

// Short aliases for the two XmlTest values so each row stays readable. In this table, And is on
// every row whose field number is shared by several rows. Examples are the seven DLS_ rows of
// field 3, the fifteen STR_ rows of field 16 and the fifteen GEO_ rows of field 998. Or is on
// every field that has a single row, such as 4 (SRC), 7 (COPR) or 993 (SAN).
constexpr XmlTest And = XmlTest::And, Or = XmlTest::Or;

// Built at compile time by JoinRows from inline row groups and the shared kAnnotationRows and
// kAssociatedContextRows blocks, in the order written. The inline rows run in rising field number:
// 3 to 23, then 992 and 993, then 998. Each row reads {field number, test, mnemonic, nullptr,
// path}, with an optional XmlFrom last. Subfield mnemonics carry their field's prefix, as DLS_ for
// 3 and PED_ for 9. A path is a chain of '/'-separated element steps, and '|' separates
// alternative names at one step, as in DLS_CSC and GEO_GDC. Among the inline rows, only T2C (992)
// names XmlFrom::Record.
constexpr auto kType18Rows = JoinRows(
    Rows({
        {3, And, "DLS_UTY", nullptr, "biom:DNALaboratory/biom:DNALaboratoryUnitCategoryCode"},
        {3, And, "DLS_LTY", nullptr, "biom:DNALaboratory/biom:DNALaboratoryCategoryCode"},
        {3, And, "DLS_ACC", nullptr, "biom:DNALaboratory/biom:DNALaboratoryAccreditation/biom:DNALaboratoryAccreditationLevelCode"},
        {3, And, "DLS_NOO", nullptr, "biom:DNALaboratory/nc:OrganizationName"},
        {3, And, "DLS_POC", nullptr, "biom:DNALaboratory/nc:OrganizationPrimaryContactInformation/nc:ContactInformationDescriptionText"},
        // The country in the first of its forms the laboratory holds, the numeric GENC code under either name.
        {3, And, "DLS_CSC", nullptr, "biom:DNALaboratory/"
         "biom:DNALaboratoryProcessingCountryISO3166Alpha2Code|biom:DNALaboratoryProcessingCountryISO3166Alpha3Code|"
         "biom:DNALaboratoryProcessingCountryISO3166NumericCode|biom:DNALaboratoryProcessingCountryGENCAlpha2Code|"
         "biom:DNALaboratoryProcessingCountryGENCAlpha3Code|biom:DNALaboratoryProcessingCountryGENCNumeric|"
         "biom:DNALaboratoryProcessingCountryGENCNumericCode"},
        {3, And, "DLS_ION", nullptr, "biom:DNALaboratory/biom:DNALaboratoryInternationalOrganizationName"},
        {4, Or, "SRC", nullptr, "biom:BiometricCaptureDetail/biom:CaptureOrganization/nc:OrganizationIdentification/nc:IdentificationID"},
        {5, Or, "NAL", nullptr, "biom:DNAAnalysisQuantityCode"},
        {6, And, "SDI_DSD", nullptr, "biom:DNADonor/biom:DNADonorCategoryCode"},
        {6, And, "SDI_GID", nullptr, "biom:DNADonor/nc:PersonSexCode"},
        {6, And, "SDI_DLC", nullptr, "biom:DNADonor/biom:DNADonorLastContactDate/nc:Date"},
        {6, And, "SDI_DOB", nullptr, "biom:DNADonor/nc:PersonBirthDate/nc:Date"},
        {6, And, "SDI_EGP", nullptr, "biom:DNADonor/nc:PersonEthnicityText"},
        {6, And, "SDI_DRA", nullptr, "biom:DNADonor/biom:DNADonorDentalRecordsAvailableCode"},
        {6, And, "SDI_LLC", nullptr, "biom:DNADonor/biom:DNADonorCollectionLocationDescriptionText"},
        {6, And, "SDI_SDS", nullptr, "biom:DNADonor/biom:DNADonorStatusCode"},
        {7, Or, "COPR", nullptr, "biom:DNAClaimedRelationshipCode"},
        {8, Or, "VRS", nullptr, "biom:DNAValidatedRelationshipCode"},
        {9, And, "PED_PID", nullptr, "biom:DNAPedigree/biom:DNAPedigreeIdentification/nc:IdentificationID"},
        {9, And, "PED_PMI", nullptr, "biom:DNAPedigree/biom:DNAPedigreeMemberIdentification/nc:IdentificationID"},
        {9, And, "PED_PMS", nullptr, "biom:DNAPedigree/biom:DNAPedigreeMemberStatusCode"},
        {9, And, "PED_SID", nullptr, "biom:DNAPedigree/biom:DNAPedigreeSampleIdentification/nc:IdentificationID"},
        {9, And, "PED_FID", nullptr, "biom:DNAPedigree/biom:DNAPedigreeFatherIdentification/nc:IdentificationID"},
        {9, And, "PED_MID", nullptr, "biom:DNAPedigree/biom:DNAPedigreeMotherIdentification/nc:IdentificationID"},
        {9, And, "PED_PCM", nullptr, "biom:DNAPedigree/biom:DNAPedigreeCommentText"},
        {10, And, "STY_SCT", nullptr, "biom:DNASampleOrigin/biom:DNACellularCategoryCode"},
        {10, And, "STY_SMO", nullptr, "biom:DNASampleOrigin/biom:DNASampleOriginCode"},
        {11, Or, "STI", nullptr, "biom:DNATypingTechnologyCategoryCode"},
        {12, Or, "SCM", nullptr, "biom:DNASampleCollectionMethodText"},
        {13, Or, "SCD", nullptr, "biom:BiometricCaptureDetail/biom:CaptureDate/nc:Date"},
        {14, Or, "PSD", nullptr, "biom:DNAProfileStorageDate/nc:Date"},
        {15, And, "DPD_PTP", nullptr, "biom:DNAProfile/biom:DNAProfileCategoryCode"},
        {15, And, "DPD_RES", nullptr, "biom:DNAProfile/biom:DNAProfileResultCode"},
        {15, And, "DPD_PRF", nullptr, "biom:DNAProfile/biom:DNAProfileIdentification/nc:IdentificationID"},
        {15, And, "DPD_SUP", nullptr, "biom:DNAProfile/biom:DNAProfileSupplementalText"},
        {15, And, "DPD_DPC", nullptr, "biom:DNAProfile/biom:DNAProfileCommentText"},
        {16, And, "STR_DST", nullptr, "biom:DNASTRProfile/biom:DNASTRProfileCategoryCode"},
        {16, And, "STR_DLR", nullptr, "biom:DNASTRProfile/biom:DNALocusIdentification/nc:IdentificationID"},
        {16, And, "STR_ALL", nullptr, "biom:DNASTRProfile/biom:DNAAlleleIndicator"},
        {16, And, "STR_LAI", nullptr, "biom:DNASTRProfile/biom:DNALocusAnalysisIndicator"},
        {16, And, "STR_PCDT", nullptr, "biom:DNASTRProfile/biom:DNAPreciseCallIndicator"},
        {16, And, "STR_AL1", nullptr, "biom:DNASTRProfile/biom:DNAAlleleCall1Text"},
        {16, And, "STR_AL2", nullptr, "biom:DNASTRProfile/biom:DNAAlleleCall2Text"},
        {16, And, "STR_AL3", nullptr, "biom:DNASTRProfile/biom:DNAAlleleCall3Text"},
        {16, And, "STR_BID", nullptr, "biom:DNASTRProfile/biom:DNABatchIdentification/nc:IdentificationID"},
        {16, And, "STR_ECR", nullptr, "biom:DNASTRProfile/biom:DNAElectropherogramIdentification/nc:IdentificationID"},
        {16, And, "STR_LCR", nullptr, "biom:DNASTRProfile/biom:DNAElectropherogramLadderIdentification/nc:IdentificationID"},
        {16, And, "STR_KID", nullptr, "biom:DNASTRProfile/biom:DNAKit/biom:DNAKitIdentification/nc:IdentificationID"},
        {16, And, "STR_KNM", nullptr, "biom:DNASTRProfile/biom:DNAKit/biom:DNAKitName"},
        {16, And, "STR_KMF", nullptr, "biom:DNASTRProfile/biom:DNAKit/biom:DNAKitManufacturerName"},
        {16, And, "STR_KDS", nullptr, "biom:DNASTRProfile/biom:DNAKit/biom:DNAKitDescriptionText"},
        {17, And, "DMD_MT1", nullptr, "biom:DNAMitochondrialData/biom:DNAMitoControlRegion1Text"},
        {17, And, "DMD_MT2", nullptr, "biom:DNAMitochondrialData/biom:DNAMitoControlRegion2Text"},
        {17, And, "DMD_BSP", nullptr, "biom:DNAMitochondrialData/biom:DNAMitoBaseStartNumeric"},
        {17, And, "DMD_BEP", nullptr, "biom:DNAMitochondrialData/biom:DNAMitoBaseEndNumeric"},
        {17, And, "DMD_BCA", nullptr, "biom:DNAMitochondrialData/biom:DNAMitoBaseAdenineQuantity"},
        {17, And, "DMD_BCG", nullptr, "biom:DNAMitochondrialData/biom:DNAMitoBaseGuanineQuantity"},
        {17, And, "DMD_BCC", nullptr, "biom:DNAMitochondrialData/biom:DNAMitoBaseCytosineQuantity"},
        {17, And, "DMD_BCT", nullptr, "biom:DNAMitochondrialData/biom:DNAMitoBaseThymineQuantity"},
        {18, Or, "UDP", nullptr, "biom:DNAUserDefinedProfile"},
        {19, And, "EPD_EIR", nullptr, "biom:DNAElectropherogram/biom:DNAElectropherogramIdentification/nc:IdentificationID"},
        {19, And, "EPD_EST", nullptr, "biom:DNAElectropherogram/biom:DNAElectropherogramFileStorageText"},
        {19, And, "EPD_IDD", nullptr, "biom:DNAElectropherogram/biom:DNAElectropherogramDataDescriptionText"},
        {19, And, "EPD_ELPD", nullptr, "biom:DNAElectropherogram/biom:DNAElectropherogramBinaryObject"},
        {19, And, "EPD_EPS", nullptr, "biom:DNAElectropherogram/biom:DNAElectropherogramScreenshotImage/nc:BinaryBase64Object"},
        {20, Or, "DGD", nullptr, "biom:DNAGenotypeDistributionCode"},
        {21, And, "GAP_GLR", nullptr, "biom:DNAGenotypeAllelePair/biom:DNALocusIdentification/nc:IdentificationID"},
        {21, And, "GAP_ALP", nullptr, "biom:DNAGenotypeAllelePair/biom:DNAGenotypeAllelePairText"},
        {21, And, "GAP_GNW", nullptr, "biom:DNAGenotypeAllelePair/biom:DNAGenotypeWeightNumeric"},
        {22, Or, "COM", nullptr, "biom:DNACommentText"},
        {23, And, "EPL_LIR", nullptr, "biom:DNAElectropherogramLadder/biom:DNAElectropherogramIdentification/nc:IdentificationID"},
        {23, And, "EPL_LST", nullptr, "biom:DNAElectropherogramLadder/biom:DNAElectropherogramFileStorageText"},
        {23, And, "EPL_LDD", nullptr, "biom:DNAElectropherogramLadder/biom:DNAElectropherogramDataDescriptionText"},
        {23, And, "EPL_LEPD", nullptr, "biom:DNAElectropherogramLadder/biom:DNAElectropherogramBinaryObject"},
        {23, And, "EPL_LES", nullptr, "biom:DNAElectropherogramLadder/biom:DNAElectropherogramScreenshotImage/nc:BinaryBase64Object"},
    }),
    kAnnotationRows,
    Rows({
        {992, Or, "T2C", nullptr, "biom:Type2CrossReferenceIdentification/nc:IdentificationID", XmlFrom::Record},
        {993, Or, "SAN", nullptr, "biom:BiometricCaptureDetail/biom:CaptureOrganization/nc:OrganizationName"},
    }),
    kAssociatedContextRows,
    Rows({
        {998, And, "GEO_UTE", nullptr, "biom:BiometricCaptureDetail/biom:CaptureUTCDateTime/nc:DateTime"},
        {998, And, "GEO_LTD", nullptr, "biom:BiometricCaptureDetail/biom:CaptureLocation/biom:LocationTwoDimensionalGeographicCoordinate/nc:GeographicCoordinateLatitude/nc:LatitudeDegreeValue"},
        {998, And, "GEO_LTM", nullptr, "biom:BiometricCaptureDetail/biom:CaptureLocation/biom:LocationTwoDimensionalGeographicCoordinate/nc:GeographicCoordinateLatitude/nc:LatitudeMinuteValue"},
        {998, And, "GEO_LTS", nullptr, "biom:BiometricCaptureDetail/biom:CaptureLocation/biom:LocationTwoDimensionalGeographicCoordinate/nc:GeographicCoordinateLatitude/nc:LatitudeSecondValue"},
        {998, And, "GEO_LGD", nullptr, "biom:BiometricCaptureDetail/biom:CaptureLocation/biom:LocationTwoDimensionalGeographicCoordinate/nc:GeographicCoordinateLongitude/nc:LongitudeDegreeValue"},
        {998, And, "GEO_LGM", nullptr, "biom:BiometricCaptureDetail/biom:CaptureLocation/biom:LocationTwoDimensionalGeographicCoordinate/nc:GeographicCoordinateLongitude/nc:LongitudeMinuteValue"},
        {998, And, "GEO_LGS", nullptr, "biom:BiometricCaptureDetail/biom:CaptureLocation/biom:LocationTwoDimensionalGeographicCoordinate/nc:GeographicCoordinateLongitude/nc:LongitudeSecondValue"},
        {998, And, "GEO_ELE", nullptr, "biom:BiometricCaptureDetail/biom:CaptureLocation/nc:LocationGeographicElevation/nc:MeasurePointValue"},
        {998, And, "GEO_GDC", nullptr, "biom:BiometricCaptureDetail/biom:CaptureLocation/biom:LocationTwoDimensionalGeographicCoordinate/biom:GeodeticDatumCoordinateSystemCode|biom:GeodeticDatumCoordinateSystemName"},
        {998, And, "GEO_GCM", nullptr, "biom:BiometricCaptureDetail/biom:CaptureLocation/nc:LocationUTMCoordinate/nc:UTMGridZoneID"},
        {998, And, "GEO_GCE", nullptr, "biom:BiometricCaptureDetail/biom:CaptureLocation/nc:LocationUTMCoordinate/nc:UTMEastingValue"},
        {998, And, "GEO_GCN", nullptr, "biom:BiometricCaptureDetail/biom:CaptureLocation/nc:LocationUTMCoordinate/nc:UTMNorthingValue"},
        {998, And, "GEO_GRT", nullptr, "biom:BiometricCaptureDetail/biom:CaptureLocation/nc:LocationDescriptionText"},
        {998, And, "GEO_OSI", nullptr, "biom:BiometricCaptureDetail/biom:CaptureLocation/biom:LocationAlternateGeographicSystemValue/biom:GeographicLocationSystemName"},
        {998, And, "GEO_OCV", nullptr, "biom:BiometricCaptureDetail/biom:CaptureLocation/biom:LocationAlternateGeographicSystemValue/biom:GeographicLocationText"},
    }));

}  // namespace

// Returns a read-only view of kType18Rows without copying it. The table is a namespace-scope
// constexpr object with static storage, so the span stays valid for the whole run. Every caller
// sees the same rows in the same order.
std::span<const XmlFieldRow> XmlFieldRows18() { return kType18Rows; }

}  // namespace corvane
