// Type-20 (source representation) field table: paths below biom:SourceImage, or from the record element (Record).
#include "xml_edit_tables.h"

namespace corvane {

namespace {

constexpr XmlTest And = XmlTest::And, Or = XmlTest::Or;

constexpr XmlFieldRow kType20Rows[] = {
    {3, Or, "CAR", nullptr, "biom:SourceRecordCardinalityCode", XmlFrom::Record},
    {4, Or, "SRC", nullptr, "biom:ImageCaptureDetail/biom:CaptureOrganization/nc:OrganizationIdentification/nc:IdentificationID"},
    {5, Or, "SRD", nullptr, "biom:ImageCaptureDetail/biom:CaptureDate/nc:Date"},
    {6, Or, "HLL", nullptr, "biom:ImageHorizontalLineLengthPixelQuantity"},
    {7, Or, "VLL", nullptr, "biom:ImageVerticalLineLengthPixelQuantity"},
    {8, Or, "SLC", nullptr, "biom:ImageScaleUnitsCode"},
    {9, Or, "THPS", "HPS", "biom:ImageHorizontalPixelDensityValue"},
    {10, Or, "TVPS", "VPS", "biom:ImageVerticalPixelDensityValue"},
    {11, Or, "CGA", nullptr, "biom:ImageCompressionAlgorithmText"},
    {12, Or, "BPX", nullptr, "biom:ImageBitsPerPixelQuantity"},
    {13, Or, "CSP", nullptr, "biom:ImageColorSpaceCode"},
    {14, And, "AQS_AQT", nullptr, "biom:SourceAcquisition/biom:AcquisitionSourceCode", XmlFrom::Record},
    {14, And, "AQS_A2D", nullptr, "biom:SourceAcquisition/biom:AcquisitionDigitalConversionDescriptionText", XmlFrom::Record},
    {14, And, "AQS_FDN", nullptr, "biom:SourceAcquisition/biom:AcquisitionFormatDescriptionText", XmlFrom::Record},
    {14, And, "AQS_AQSC", nullptr, "biom:SourceAcquisition/biom:AcquisitionSpecialCharacteristicsText", XmlFrom::Record},
    {15, And, "SFT_FTY", nullptr, "biom:SourceFileFormat/biom:SourceFileCategoryText", XmlFrom::Record},
    {15, And, "SFT_DEI", nullptr, "biom:SourceFileFormat/biom:SourceFileDecodingInstructionsText", XmlFrom::Record},
    {16, And, "SEG_RSP", nullptr, "biom:ImageSegment/biom:ImageSegmentIdentification/nc:IdentificationID"},
    {16, And, "SEG_IPT", nullptr, "biom:ImageSegment/biom:ImageSegmentInternalIdentification/nc:IdentificationID"},
    {16, And, "SEG_NOP", nullptr, "biom:ImageSegment/biom:PositionPolygonVertexQuantity"},
    {16, And, "SEG_HPO", nullptr, "biom:ImageSegment/biom:PositionPolygonVertex/biom:PositionHorizontalCoordinateValue"},
    {16, And, "SEG_VPO", nullptr, "biom:ImageSegment/biom:PositionPolygonVertex/biom:PositionVerticalCoordinateValue"},
    {17, Or, "SHPS", nullptr, "biom:ImageCaptureDetail/biom:CaptureHorizontalPixelDensityValue"},
    {18, Or, "SVPS", nullptr, "biom:ImageCaptureDetail/biom:CaptureVerticalPixelDensityValue"},
    {19, And, "TIX_TIS", nullptr, "biom:TimeSegment/biom:TimeSegmentStartTimeValue"},
    {19, And, "TIX_TIE", nullptr, "biom:TimeSegment/biom:TimeSegmentEndTimeValue"},
    {20, Or, "COM", nullptr, "biom:SourceCommentText", XmlFrom::Record},
    {21, Or, "SRN", nullptr, "biom:SourceIdentification/nc:IdentificationID", XmlFrom::Record},
    {22, Or, "ICDR", nullptr, "biom:ImageCaptureDetail/biom:ImageCaptureDateEstimateRange"},
    {902, And, "ANN_GMT", nullptr, "biom:ProcessAnnotation/biom:ProcessUTCDate/nc:DateTime", XmlFrom::Record},
    {902, And, "ANN_NAV", nullptr, "biom:ProcessAnnotation/biom:ProcessName", XmlFrom::Record},
    {902, And, "ANN_OWN", nullptr, "biom:ProcessAnnotation/biom:ProcessOwnerText", XmlFrom::Record},
    {902, And, "ANN_PRO", nullptr, "biom:ProcessAnnotation/biom:ProcessDescriptionText", XmlFrom::Record},
    {903, Or, "DUI", nullptr, "biom:ImageCaptureDetail/biom:CaptureDeviceIdentification/nc:IdentificationID"},
    {904, And, "MMS_MAK", nullptr, "biom:ImageCaptureDetail/biom:CaptureDeviceMakeText"},
    {904, And, "MMS_MOD", nullptr, "biom:ImageCaptureDetail/biom:CaptureDeviceModelText"},
    {904, And, "MMS_SER", nullptr, "biom:ImageCaptureDetail/biom:CaptureDeviceSerialNumberText"},
    {993, Or, "SAN", nullptr, "biom:ImageCaptureDetail/biom:CaptureOrganization/nc:OrganizationName"},
    {994, Or, "EFR", nullptr, "biom:SourceExternalFileReferenceText", XmlFrom::Record},
    {995, And, "ASC_ACN", nullptr, "biom:AssociatedContext/biom:ContextIdentification/nc:IdentificationID", XmlFrom::Record},
    {995, And, "ASC_ASP", nullptr, "biom:AssociatedContext/biom:ImageSegmentIdentification/nc:IdentificationID", XmlFrom::Record},
    {996, Or, "HAS", nullptr, "biom:ImageHashValue", XmlFrom::Record},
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

std::span<const XmlFieldRow> XmlFieldRows20() { return kType20Rows; }

}  // namespace corvane
