// Type-22 (non-photographic imagery) field table: paths below biom:NonPhotographicImageryDetail, or from the record element (Record).
#include "xml_edit_blocks.h"

namespace corvane {

namespace {

// Aliases for the XmlTest values. And is used on the four DRID_ rows of 103, the three MMS_ rows
// of 904 and the GEO_ rows of 998, and Or on every other row.
constexpr XmlTest And = XmlTest::And, Or = XmlTest::Or;

// Takes kSubjectRows, where the type-19 and type-21 tables take kSubjectRowsAtRecord. Among the
// inline rows, only T2C (992) and EFR (994) are read from the record element. EFR accepts either
// the analog-file or the digital-image reference element, separated by '|'. The device rows 903
// and 904 are spelled out under biom:BiometricCaptureDetail, after kAnnotationRows, while the
// type-20 table uses its shared device blocks. COM (20) comes before the subject block. The 998
// rows repeat the fifteen GEO_ paths used in the type-18 and type-21 tables.
constexpr auto kType22Rows = JoinRows(
    Rows({
        {3, Or, "ICD", nullptr, "biom:BiometricCaptureDetail/biom:CaptureDate/nc:Date"},
        {4, Or, "SRC", nullptr, "biom:BiometricCaptureDetail/biom:CaptureOrganization/nc:OrganizationIdentification/nc:IdentificationID"},
        {5, Or, "ICDR", nullptr, "biom:BiometricCaptureDetail/biom:ImageCaptureDateEstimateRange"},
        {6, Or, "BIC", nullptr, "biom:ImageCategoryCode"},
        {20, Or, "COM", nullptr, "biom:NonPhotographicImageryCommentText"},
    }),
    kSubjectRows,
    Rows({
        {47, Or, "CON", nullptr, "biom:BiometricCaptureDetail/biom:CaptureOrganization/nc:OrganizationUnitName"},
        {101, Or, "ITYP", nullptr, "biom:NonPhotographicImageTypeCode"},
        {102, Or, "IFMT", nullptr, "biom:NonPhotographicImageFormatCode"},
        {103, And, "DRID_RGS", nullptr, "biom:DentalRadiographImageInformation/biom:RadiographSize"},
        {103, And, "DRID_RIS", nullptr, "biom:DentalRadiographImageInformation/biom:RadiographImageSeries"},
        {103, And, "DRID_RIIS", nullptr, "biom:DentalRadiographImageInformation/biom:RadiographImageSeriesText"},
        {103, And, "DRID_RIIT", nullptr, "biom:DentalRadiographImageInformation/biom:RadiographImageInformationText"},
    }),
    kAnnotationRows,
    Rows({
        {903, Or, "DUI", nullptr, "biom:BiometricCaptureDetail/biom:CaptureDeviceIdentification/nc:IdentificationID"},
        {904, And, "MMS_MAK", nullptr, "biom:BiometricCaptureDetail/biom:CaptureDeviceMakeText"},
        {904, And, "MMS_MOD", nullptr, "biom:BiometricCaptureDetail/biom:CaptureDeviceModelText"},
        {904, And, "MMS_SER", nullptr, "biom:BiometricCaptureDetail/biom:CaptureDeviceSerialNumberText"},
        {992, Or, "T2C", nullptr, "biom:Type2CrossReferenceIdentification/nc:IdentificationID", XmlFrom::Record},
        {993, Or, "SAN", nullptr, "biom:BiometricCaptureDetail/biom:CaptureOrganization/nc:OrganizationName"},
        {994, Or, "EFR", nullptr, "biom:SourceExternalAnalogFileReferenceText|biom:SourceExternalDigitalImageReferenceText", XmlFrom::Record},
    }),
    kAssociatedContextRows,
    kHashRows,
    kSourceRepresentationRows,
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

// Read-only view of the static kType22Rows table. It is not copied, and it stays valid for the
// program's lifetime.
std::span<const XmlFieldRow> XmlFieldRows22() { return kType22Rows; }

}  // namespace corvane
