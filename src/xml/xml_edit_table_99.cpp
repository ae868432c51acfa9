// Type-99 (CBEFF biometric data) field table: paths below biom:CBEFFImage, or from the record element (Record).
#include "xml_edit_tables.h"

namespace corvane {

namespace {

constexpr XmlTest And = XmlTest::And, Or = XmlTest::Or;

constexpr XmlFieldRow kType99Rows[] = {
    {4, Or, "SRC", nullptr, "biom:ImageCaptureDetail/biom:CaptureOrganization/nc:OrganizationIdentification/nc:IdentificationID"},
    {5, Or, "BCD", nullptr, "biom:ImageCaptureDetail/biom:CaptureDate/nc:Date"},
    {100, Or, "HDV", nullptr, "biom:CBEFFVersionIdentification/nc:IdentificationID"},
    {101, Or, "BTY", nullptr, "biom:CBEFFCategoryCode"},
    {102, And, "BDQ_QVU", nullptr, "biom:ImageQuality/biom:QualityValue"},
    {102, And, "BDQ_QAV", nullptr, "biom:ImageQuality/biom:QualityAlgorithmVendorIdentification/nc:IdentificationID"},
    {102, And, "BDQ_QAP", nullptr, "biom:ImageQuality/biom:QualityAlgorithmProductIdentification/nc:IdentificationID"},
    {103, Or, "BFO", nullptr, "biom:CBEFFFormatOwnerIdentification/nc:IdentificationID"},
    {104, Or, "BFT", nullptr, "biom:CBEFFFormatCategoryIdentification/nc:IdentificationID"},
    {902, And, "ANN_GMT", nullptr, "biom:ProcessAnnotation/biom:ProcessUTCDate/nc:DateTime", XmlFrom::Record},
    {902, And, "ANN_NAV", nullptr, "biom:ProcessAnnotation/biom:ProcessName", XmlFrom::Record},
    {902, And, "ANN_OWN", nullptr, "biom:ProcessAnnotation/biom:ProcessOwnerText", XmlFrom::Record},
    {902, And, "ANN_PRO", nullptr, "biom:ProcessAnnotation/biom:ProcessDescriptionText", XmlFrom::Record},
    {903, Or, "DUI", nullptr, "biom:ImageCaptureDetail/biom:CaptureDeviceIdentification/nc:IdentificationID"},
    {904, And, "MMS_MAK", nullptr, "biom:ImageCaptureDetail/biom:CaptureDeviceMakeText"},
    {904, And, "MMS_MOD", nullptr, "biom:ImageCaptureDetail/biom:CaptureDeviceModelText"},
    {904, And, "MMS_SER", nullptr, "biom:ImageCaptureDetail/biom:CaptureDeviceSerialNumberText"},
    {993, Or, "SAN", nullptr, "biom:ImageCaptureDetail/biom:CaptureOrganization/nc:OrganizationName"},
    {995, And, "ASC_ACN", nullptr, "biom:AssociatedContext/biom:ContextIdentification/nc:IdentificationID", XmlFrom::Record},
    {995, And, "ASC_ASP", nullptr, "biom:AssociatedContext/biom:ImageSegmentIdentification/nc:IdentificationID", XmlFrom::Record},
    {996, Or, "HAS", nullptr, "biom:ImageHashValue", XmlFrom::Record},
    {997, And, "SOR_SRN", nullptr, "biom:SourceRepresentation/biom:SourceIdentification/nc:IdentificationID", XmlFrom::Record},
    {997, And, "SOR_RSP", nullptr, "biom:SourceRepresentation/biom:ImageSegmentIdentification/nc:IdentificationID", XmlFrom::Record},
    {998, And, "GEO_UTE", nullptr, "biom:ImageCaptureDetail/biom:CaptureUTCDateTime/nc:DateTime"},
    {998, And, "GEO_LTD", nullptr, "biom:ImageCaptureDetail/biom:CaptureLocation/biom:LocationTwoDimensionalGeographicCoordinate/nc:GeographicCoordinateLatitude/nc:LatitudeDegreeValue"},
    {998, And, "GEO_LTM", nullptr, "biom:ImageCaptureDetail/biom:CaptureLocation/biom:LocationTwoDimensionalGeographicCoordinate/nc:GeographicCoordinateLatitude/nc:LatitudeMinuteValue"},
    {998, And, "GEO_LTS", nullptr, "biom:ImageCaptureDetail/biom:CaptureLocation/biom:LocationTwoDimensionalGeographicCoordinate/nc:GeographicCoordinateLatitude/nc:LatitudeSecondValue"},
    {998, And, "GEO_LGD", nullptr, "biom:ImageCaptureDetail/biom:CaptureLocation/biom:LocationTwoDimensionalGeographicCoordinate/nc:GeographicCoordinateLongitude/nc:LongitudeDegreeValue"},
    {998, And, "GEO_LGM", nullptr, "biom:ImageCaptureDetail/biom:CaptureLocation/biom:LocationTwoDimensionalGeographicCoordinate/nc:GeographicCoordinateLongitude/nc:LongitudeMinuteValue"},
    {998, And, "GEO_LGS", nullptr, "biom:ImageCaptureDetail/biom:CaptureLocation/biom:LocationTwoDimensionalGeographicCoordinate/nc:GeographicCoordinateLongitude/nc:LongitudeSecondValue"},
    {998, And, "GEO_ELE", nullptr, "biom:ImageCaptureDetail/biom:CaptureLocation/nc:LocationGeographicElevation/nc:MeasurePointValue"},
    {998, And, "GEO_GDC", nullptr, "biom:ImageCaptureDetail/biom:CaptureLocation/biom:LocationTwoDimensionalGeographicCoordinate/biom:GeodeticDatumCoordinateSystemCode"},
    {998, And, "GEO_GCM", nullptr, "biom:ImageCaptureDetail/biom:CaptureLocation/nc:LocationUTMCoordinate/nc:UTMGridZoneID"},
    {998, And, "GEO_GCE", nullptr, "biom:ImageCaptureDetail/biom:CaptureLocation/nc:LocationUTMCoordinate/nc:UTMEastingValue"},
    {998, And, "GEO_GCN", nullptr, "biom:ImageCaptureDetail/biom:CaptureLocation/nc:LocationUTMCoordinate/nc:UTMNorthingValue"},
    {998, And, "GEO_GRT", nullptr, "biom:ImageCaptureDetail/biom:CaptureLocation/nc:LocationDescriptionText"},
    {998, And, "GEO_OSI", nullptr, "biom:ImageCaptureDetail/biom:CaptureLocation/biom:LocationAlternateGeographicSystemValue/biom:GeographicLocationSystemName"},
    {998, And, "GEO_OCV", nullptr, "biom:ImageCaptureDetail/biom:CaptureLocation/biom:LocationAlternateGeographicSystemValue/biom:GeographicLocationText"},
};

}  // namespace

std::span<const XmlFieldRow> XmlFieldRows99() { return kType99Rows; }

}  // namespace corvane
