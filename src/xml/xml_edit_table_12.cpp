// Type-12 (forensic dental and oral) field table: paths below biom:ForensicDentalOralDetail, or from the record element (Record).
#include "xml_edit_blocks.h"

namespace corvane {

namespace {

// The same pair of short names as in the other table files. Here And covers field 3 and fields 6
// through 12, and Or marks the single rows 4, 20, 47 and 990 to 994.
constexpr XmlTest And = XmlTest::And, Or = XmlTest::Or;

// Type-12 capture data hangs off biom:DentalCaptureDetail where the image tables use
// biom:ImageCaptureDetail, so SRC (4), CON (47), SAN (993) and every GEO row (998) are listed here
// in full. The only shared blocks joined in are kAnnotationRows, kAssociatedContextRows and
// kHashRows. The FSCC path is two adjacent literals joined by the compiler:
// "biom:ForensicDentalSetting/" followed by six country-code names separated by '|', the last
// marked '+', the same form the type-13 table uses for its latent default. Fields 990 to 992 carry
// XmlFrom::Record; 993 and 994 do not.
constexpr auto kType12Rows = JoinRows(
    Rows({
        {3, And, "FDS_FACC", nullptr, "biom:ForensicDentalSetting/biom:ForensicAnalystCategoryCode"},
        {3, And, "FDS_FOPC", nullptr, "biom:ForensicDentalSetting/nc:OrganizationPrimaryContactInformation/nc:ContactInformationDescriptionText"},
        {3, And, "FDS_FSCC", nullptr, "biom:ForensicDentalSetting/"
         "biom:ForensicSourceCountryGENCNumericCode|biom:ForensicSourceCountryGENCAlpha3Code|biom:ForensicSourceCountryGENCAlpha2Code|biom:ForensicSourceCountryISO3166NumericCode|biom:ForensicSourceCountryISO3166Alpha3Code|+biom:ForensicSourceCountryISO3166Alpha2Code"},
        {4, Or, "SRC", nullptr, "biom:DentalCaptureDetail/biom:CaptureOrganization/nc:OrganizationIdentification/nc:IdentificationID"},
        {6, And, "DSI_DSC", nullptr, "biom:DentalSubjectInformation/biom:SubjectStatusCode"},
        {6, And, "DSI_DLCD", nullptr, "biom:DentalSubjectInformation/biom:SubjectLastContactDate/nc:Date"},
        {6, And, "DSI_DRLC", nullptr, "biom:DentalSubjectInformation/biom:SubjectLastContactDateEstimateRange"},
        {6, And, "DSI_DPBD", nullptr, "biom:DentalSubjectInformation/nc:PersonBirthDate/nc:Date"},
        {6, And, "DSI_DRBD", nullptr, "biom:DentalSubjectInformation/biom:SubjectBirthDateEstimateRange"},
        {6, And, "DSI_DPET", nullptr, "biom:DentalSubjectInformation/nc:PersonEthnicityText"},
        {6, And, "DSI_DRAC", nullptr, "biom:DentalSubjectInformation/biom:SubjectDNARecordsAvailableCode"},
        {6, And, "DSI_DCLD", nullptr, "biom:DentalSubjectInformation/biom:SubjectCollectionLocationDescriptionText"},
        {6, And, "DSI_DEDD", nullptr, "biom:DentalSubjectInformation/biom:SubjectEstimatedDeathDate"},
        {6, And, "DSI_DRDE", nullptr, "biom:DentalSubjectInformation/biom:SubjectDeathDateRange"},
        {6, And, "DSI_DTER", nullptr, "biom:DentalSubjectInformation/biom:SubjectDeathTimeEstimateRationaleText"},
        {6, And, "DSI_DEAT", nullptr, "biom:DentalSubjectInformation/biom:SubjectDeathAgeEstimateText"},
        {7, And, "ODES_OSNC", nullptr, "biom:OriginalDentalEncodingSystemInformation/biom:SystemNameCode"},
        {7, And, "ODES_OSVT", nullptr, "biom:OriginalDentalEncodingSystemInformation/biom:SystemVersionText"},
        {7, And, "ODES_OTPC", nullptr, "biom:OriginalDentalEncodingSystemInformation/biom:ToothPermanenceCategoryCode"},
        {7, And, "ODES_ORDG", nullptr, "biom:OriginalDentalEncodingSystemInformation/biom:RestorationDataGranularityCode"},
        {7, And, "ODES_OMPN", nullptr, "biom:OriginalDentalEncodingSystemInformation/biom:MorphologyPositionalNumberingCode"},
        {8, And, "TDES_TSNC", nullptr, "biom:TransmittalDentalEncodingSystemInformation/biom:SystemNameCode"},
        {8, And, "TDES_TSVT", nullptr, "biom:TransmittalDentalEncodingSystemInformation/biom:SystemVersionText"},
        {8, And, "TDES_TTPC", nullptr, "biom:TransmittalDentalEncodingSystemInformation/biom:ToothPermanenceCategoryCode"},
        {8, And, "TDES_TRDG", nullptr, "biom:TransmittalDentalEncodingSystemInformation/biom:RestorationDataGranularityCode"},
        {8, And, "TDES_TMPN", nullptr, "biom:TransmittalDentalEncodingSystemInformation/biom:MorphologyPositionalNumberingCode"},
        {9, And, "HDD_HARC", nullptr, "biom:DentalHistoryDataDetail/biom:DentalHistoryADAReferenceCode"},
        {9, And, "HDD_HADT", nullptr, "biom:DentalHistoryDataDetail/biom:DentalHistoryAdditionalDescriptiveText"},
        {10, And, "TDD_TDR", nullptr, "biom:ToothDataDetail/biom:ToothDataRecordingDate/nc:Date"},
        {10, And, "TDD_TDRR", nullptr, "biom:ToothDataDetail/biom:ToothDataRecordingDateEstimateRange"},
        {10, And, "TDD_TID", nullptr, "biom:ToothDataDetail/biom:ToothID"},
        {10, And, "TDD_TOET", nullptr, "biom:ToothDataDetail/biom:OriginalSystemEncodingText"},
        {10, And, "TDD_TARC", nullptr, "biom:ToothDataDetail/biom:ToothDataADAReferenceCodeList/biom:ADAReferenceCodeText"},
        {10, And, "TDD_TTET", nullptr, "biom:ToothDataDetail/biom:TransmittedToothEncodingText"},
        {10, And, "TDD_TICC", nullptr, "biom:ToothDataDetail/biom:ToothIDCertaintyCode"},
        {10, And, "TDD_TADT", nullptr, "biom:ToothDataDetail/biom:ToothDataAdditionalDescriptiveText"},
        {11, And, "MDD_MDR", nullptr, "biom:MouthDataDetail/biom:MouthDataRecordingDate/nc:Date"},
        {11, And, "MDD_MDRR", nullptr, "biom:MouthDataDetail/biom:MouthDataRecordingDateEstimateRange"},
        {11, And, "MDD_MARC", nullptr, "biom:MouthDataDetail/biom:MouthDataADAReferenceCodeList/biom:ADAReferenceCodeText"},
        {11, And, "MDD_MADT", nullptr, "biom:MouthDataDetail/biom:MouthDataAdditionalDescriptiveText"},
        {12, And, "DSTI_SDR", nullptr, "biom:DentalStudyToothImprintDetail/biom:DentalStudyRecordingDate/nc:Date"},
        {12, And, "DSTI_SDRR", nullptr, "biom:DentalStudyToothImprintDetail/biom:DentalStudyRecordingDateEstimateRange"},
        {12, And, "DSTI_SRC", nullptr, "biom:DentalStudyToothImprintDetail/biom:DentalStudyReferenceCode"},
        {12, And, "DSTI_SADT", nullptr, "biom:DentalStudyToothImprintDetail/biom:DentalStudyAdditionalDescriptiveText"},
        {20, Or, "COM", nullptr, "biom:ForensicDentalCommentText"},
        {47, Or, "CON", nullptr, "biom:DentalCaptureDetail/biom:CaptureOrganization/nc:OrganizationUnitName"},
    }),
    kAnnotationRows,
    Rows({
        {990, Or, "T10C", nullptr, "biom:Type10CrossReferenceIdentification/nc:IdentificationID", XmlFrom::Record},
        {991, Or, "T22C", nullptr, "biom:Type22CrossReferenceIdentification/nc:IdentificationID", XmlFrom::Record},
        {992, Or, "T2C", nullptr, "biom:Type2CrossReferenceIdentification/nc:IdentificationID", XmlFrom::Record},
        {993, Or, "SAN", nullptr, "biom:DentalCaptureDetail/biom:CaptureOrganization/nc:OrganizationName"},
        {994, Or, "EFR", nullptr, "biom:SourceExternalDigitalImageReferenceText"},
    }),
    kAssociatedContextRows,
    kHashRows,
    Rows({
        {998, And, "GEO_UTE", nullptr, "biom:DentalCaptureDetail/biom:CaptureUTCDateTime/nc:DateTime"},
        {998, And, "GEO_LTD", nullptr, "biom:DentalCaptureDetail/biom:CaptureLocation/biom:LocationTwoDimensionalGeographicCoordinate/nc:GeographicCoordinateLatitude/nc:LatitudeDegreeValue"},
        {998, And, "GEO_LTM", nullptr, "biom:DentalCaptureDetail/biom:CaptureLocation/biom:LocationTwoDimensionalGeographicCoordinate/nc:GeographicCoordinateLatitude/nc:LatitudeMinuteValue"},
        {998, And, "GEO_LTS", nullptr, "biom:DentalCaptureDetail/biom:CaptureLocation/biom:LocationTwoDimensionalGeographicCoordinate/nc:GeographicCoordinateLatitude/nc:LatitudeSecondValue"},
        {998, And, "GEO_LGD", nullptr, "biom:DentalCaptureDetail/biom:CaptureLocation/biom:LocationTwoDimensionalGeographicCoordinate/nc:GeographicCoordinateLongitude/nc:LongitudeDegreeValue"},
        {998, And, "GEO_LGM", nullptr, "biom:DentalCaptureDetail/biom:CaptureLocation/biom:LocationTwoDimensionalGeographicCoordinate/nc:GeographicCoordinateLongitude/nc:LongitudeMinuteValue"},
        {998, And, "GEO_LGS", nullptr, "biom:DentalCaptureDetail/biom:CaptureLocation/biom:LocationTwoDimensionalGeographicCoordinate/nc:GeographicCoordinateLongitude/nc:LongitudeSecondValue"},
        {998, And, "GEO_ELE", nullptr, "biom:DentalCaptureDetail/biom:CaptureLocation/nc:LocationGeographicElevation/nc:MeasurePointValue"},
        {998, And, "GEO_GDC", nullptr, "biom:DentalCaptureDetail/biom:CaptureLocation/biom:LocationTwoDimensionalGeographicCoordinate/biom:GeodeticDatumCoordinateSystemCode|biom:GeodeticDatumCoordinateSystemName"},
        {998, And, "GEO_GCM", nullptr, "biom:DentalCaptureDetail/biom:CaptureLocation/nc:LocationUTMCoordinate/nc:UTMGridZoneID"},
        {998, And, "GEO_GCE", nullptr, "biom:DentalCaptureDetail/biom:CaptureLocation/nc:LocationUTMCoordinate/nc:UTMEastingValue"},
        {998, And, "GEO_GCN", nullptr, "biom:DentalCaptureDetail/biom:CaptureLocation/nc:LocationUTMCoordinate/nc:UTMNorthingValue"},
        {998, And, "GEO_GRT", nullptr, "biom:DentalCaptureDetail/biom:CaptureLocation/nc:LocationDescriptionText"},
        {998, And, "GEO_OSI", nullptr, "biom:DentalCaptureDetail/biom:CaptureLocation/biom:LocationAlternateGeographicSystemValue/biom:GeographicLocationSystemName"},
        {998, And, "GEO_OCV", nullptr, "biom:DentalCaptureDetail/biom:CaptureLocation/biom:LocationAlternateGeographicSystemValue/biom:GeographicLocationText"},
    }));

}  // namespace

// Date subfields wrap their value in nc:Date (DSI_DLCD, DSI_DPBD, TDD_TDR, MDD_MDR, DSTI_SDR),
// while the matching estimate-range rows (DSI_DRLC, DSI_DRBD, TDD_TDRR, MDD_MDRR, DSTI_SDRR) name
// their range element directly, and GEO_UTE wraps its value in nc:DateTime. TDD_TARC and MDD_MARC
// end in the same leaf, biom:ADAReferenceCodeText, under different list elements. The span views
// static storage and stays valid for the whole run.
std::span<const XmlFieldRow> XmlFieldRows12() { return kType12Rows; }

}  // namespace corvane
