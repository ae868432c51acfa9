// Type-21 (associated context) field table: paths below biom:ContextImage, or from the record element (Record).
// Field 46 is written at the record level and field 998 below biom:BiometricCaptureDetail, where the
// reader takes them.
#include "xml_edit_blocks.h"

namespace corvane {

namespace {

// Aliases for the XmlTest values. And is used on the multi-row fields 6, 15, 16, 19 and 998, and
// Or on each single-row field.
constexpr XmlTest And = XmlTest::And, Or = XmlTest::Or;

// Read from the record element: all six MDI_ rows of field 6, both AFT_ parts of 15, COM (20), ACN
// (21) and EFR (994). The remaining inline rows resolve below biom:ContextImage, most of them
// through biom:BiometricCaptureDetail. SRC (4), CON (47) and SAN (993) share the
// biom:CaptureOrganization parent and differ only in the final element, so a change to that parent
// affects all three. kSubjectRowsAtRecord is placed between field 22 and field 47. The 998 rows
// are listed inline with the same fifteen paths as the type-18 and type-22 tables, so an edit to
// one copy does not reach the others.
constexpr auto kType21Rows = JoinRows(
    Rows({
        {4, Or, "SRC", nullptr, "biom:BiometricCaptureDetail/biom:CaptureOrganization/nc:OrganizationIdentification/nc:IdentificationID"},
        {5, Or, "ACD", nullptr, "biom:BiometricCaptureDetail/biom:CaptureDate/nc:Date"},
        {6, And, "MDI_TYP", nullptr, "biom:MedicalDeviceInformation/biom:DeviceTypeText", XmlFrom::Record},
        {6, And, "MDI_MFG", nullptr, "biom:MedicalDeviceInformation/biom:DeviceManufacturerText", XmlFrom::Record},
        {6, And, "MDI_MAK", nullptr, "biom:MedicalDeviceInformation/biom:CaptureDeviceMakeText", XmlFrom::Record},
        {6, And, "MDI_MOD", nullptr, "biom:MedicalDeviceInformation/biom:CaptureDeviceModelText", XmlFrom::Record},
        {6, And, "MDI_SER", nullptr, "biom:MedicalDeviceInformation/biom:CaptureDeviceSerialNumberText", XmlFrom::Record},
        {6, And, "MDI_COM", nullptr, "biom:MedicalDeviceInformation/nc:CommentText", XmlFrom::Record},
        {15, And, "AFT_FTY", nullptr, "biom:ContextFileFormat/biom:ContextFileCategoryText", XmlFrom::Record},
        {15, And, "AFT_DEI", nullptr, "biom:ContextFileFormat/biom:ContextFileDecodingInstructionsText", XmlFrom::Record},
        {16, And, "SEG_ASP", nullptr, "biom:ImageSegment/biom:ImageSegmentIdentification/nc:IdentificationID"},
        {16, And, "SEG_IPT", nullptr, "biom:ImageSegment/biom:ImageSegmentInternalIdentification/nc:IdentificationID"},
        {16, And, "SEG_NOP", nullptr, "biom:ImageSegment/biom:PositionPolygonVertexQuantity"},
        {16, And, "SEG_HPO", nullptr, "biom:ImageSegment/biom:PositionPolygonVertex/biom:PositionHorizontalCoordinateValue"},
        {16, And, "SEG_VPO", nullptr, "biom:ImageSegment/biom:PositionPolygonVertex/biom:PositionVerticalCoordinateValue"},
        {19, And, "TIX_TIS", nullptr, "biom:TimeSegment/biom:TimeSegmentStartTimeValue"},
        {19, And, "TIX_TIE", nullptr, "biom:TimeSegment/biom:TimeSegmentEndTimeValue"},
        {20, Or, "COM", nullptr, "biom:ContextCommentText", XmlFrom::Record},
        {21, Or, "ACN", nullptr, "biom:ContextIdentification/nc:IdentificationID", XmlFrom::Record},
        {22, Or, "ICDR", nullptr, "biom:BiometricCaptureDetail/biom:ImageCaptureDateEstimateRange"},
    }),
    kSubjectRowsAtRecord,
    Rows({
        {47, Or, "CON", nullptr, "biom:BiometricCaptureDetail/biom:CaptureOrganization/nc:OrganizationUnitName"},
    }),
    kAnnotationRows,
    Rows({
        {993, Or, "SAN", nullptr, "biom:BiometricCaptureDetail/biom:CaptureOrganization/nc:OrganizationName"},
        {994, Or, "EFR", nullptr, "biom:ContextExternalFileReferenceText", XmlFrom::Record},
    }),
    kHashRows,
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

// Read-only, non-copying view of kType21Rows. The table has static storage, so the returned span
// stays valid for the whole run.
std::span<const XmlFieldRow> XmlFieldRows21() { return kType21Rows; }

}  // namespace corvane
