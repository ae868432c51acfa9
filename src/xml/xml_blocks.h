// Element groups and row blocks that the readers of Types 10 to 99 share: the record header, annotations,
// associated context, source representation, capture device and location, quality, subject condition.
// A group is one table of parts, looked up below its group element; a block is a run of rows whose paths
// begin with the prefix given to it (a string literal ending in '/', or "" for the record element).
#pragma once

#include "xml_reader.h"

namespace corvane {

// Annotation (902): date and time, process name, owner, description; below "biom:ProcessAnnotation".
inline constexpr XmlGroup kAnnotationGroup = Group({
    Part("biom:ProcessUTCDate/nc:DateTime"),
    Part("biom:ProcessName"),
    Part("biom:ProcessOwnerText"),
    Part("biom:ProcessDescriptionText"),
});

// Associated context (995): context and segment; below "biom:AssociatedContext".
inline constexpr XmlGroup kAssociatedContextGroup = Group({
    Part("biom:ContextIdentification/nc:IdentificationID"),
    Part("biom:ImageSegmentIdentification/nc:IdentificationID"),
});

// Source representation (997): source and segment; below "biom:SourceRepresentation".
inline constexpr XmlGroup kSourceRepresentationGroup = Group({
    Part("biom:SourceIdentification/nc:IdentificationID"),
    Part("biom:ImageSegmentIdentification/nc:IdentificationID"),
});

// Capture device make, model and serial number (904); below "biom:ImageCaptureDetail".
inline constexpr XmlGroup kDeviceGroup = Group({
    Part("biom:CaptureDeviceMakeText"),
    Part("biom:CaptureDeviceModelText"),
    Part("biom:CaptureDeviceSerialNumberText"),
});

#define CORVANE_GEO_2D "biom:CaptureLocation/biom:LocationTwoDimensionalGeographicCoordinate/"
#define CORVANE_GEO_UTM "biom:CaptureLocation/nc:LocationUTMCoordinate/"
#define CORVANE_GEO_ALT "biom:CaptureLocation/biom:LocationAlternateGeographicSystemValue/"

// Capture date and location (998), fifteen parts; below "biom:ImageCaptureDetail". The datum is the code,
// else the name.
inline constexpr XmlGroup kGeoGroup = Group({
    Part("biom:CaptureUTCDateTime/nc:DateTime"),
    Part(CORVANE_GEO_2D "nc:GeographicCoordinateLatitude/nc:LatitudeDegreeValue"),
    Part(CORVANE_GEO_2D "nc:GeographicCoordinateLatitude/nc:LatitudeMinuteValue"),
    Part(CORVANE_GEO_2D "nc:GeographicCoordinateLatitude/nc:LatitudeSecondValue"),
    Part(CORVANE_GEO_2D "nc:GeographicCoordinateLongitude/nc:LongitudeDegreeValue"),
    Part(CORVANE_GEO_2D "nc:GeographicCoordinateLongitude/nc:LongitudeMinuteValue"),
    Part(CORVANE_GEO_2D "nc:GeographicCoordinateLongitude/nc:LongitudeSecondValue"),
    Part("biom:CaptureLocation/nc:LocationGeographicElevation/nc:MeasurePointValue"),
    Part(CORVANE_GEO_2D "biom:GeodeticDatumCoordinateSystemCode|biom:GeodeticDatumCoordinateSystemName"),
    Part(CORVANE_GEO_UTM "nc:UTMGridZoneID"),
    Part(CORVANE_GEO_UTM "nc:UTMEastingValue"),
    Part(CORVANE_GEO_UTM "nc:UTMNorthingValue"),
    Part("biom:CaptureLocation/nc:LocationDescriptionText"),
    Part(CORVANE_GEO_ALT "biom:GeographicLocationSystemName"),
    Part(CORVANE_GEO_ALT "biom:GeographicLocationText"),
});

#undef CORVANE_GEO_2D
#undef CORVANE_GEO_UTM
#undef CORVANE_GEO_ALT

// Quality value, algorithm vendor and product; below a quality element.
inline constexpr XmlGroup kQualityGroup = Group({
    Part("biom:QualityValue"),
    Part("biom:QualityAlgorithmVendorIdentification/nc:IdentificationID"),
    Part("biom:QualityAlgorithmProductIdentification/nc:IdentificationID"),
});

// Subject condition (46): existential status, body status, body class; below "biom:SubjectExistentialDetails".
inline constexpr XmlGroup kSubjectGroup = Group({
    Part("biom:SubjectExistentialStatusCode"),
    Part("biom:SubjectBodyStatusCode"),
    Part("biom:SubjectBodyClassCode"),
});

// Record category and IDC (rows 1, 2), at record level.
#define CORVANE_HEADER_ROWS                                                  \
  SingleRow(1, {Part("biom:RecordCategoryCode", "RCC_Text")}),               \
      SingleRow(2, {Part("biom:ImageReferenceIdentification/nc:IdentificationID", "IDC_Text")})

// The record-level rows 902, 994 to 997 (those a type reads are listed by the type).
#define CORVANE_ANN_ROW Row(902, {GroupPart("biom:ProcessAnnotation", kAnnotationGroup)})
#define CORVANE_EFR_ROW SingleRow(994, {Part("biom:SourceExternalFileReferenceText")})
#define CORVANE_ASC_ROW Row(995, {GroupPart("biom:AssociatedContext", kAssociatedContextGroup)})
#define CORVANE_HAS_ROW SingleRow(996, {Part("biom:ImageHashValue")})
#define CORVANE_SOR_ROW Row(997, {GroupPart("biom:SourceRepresentation", kSourceRepresentationGroup)})
// All five, for the types that read every one of them.
#define CORVANE_RECORD_LEVEL_ROWS CORVANE_ANN_ROW, CORVANE_EFR_ROW, CORVANE_ASC_ROW, CORVANE_HAS_ROW, CORVANE_SOR_ROW

// The image attributes of rows 6 to 11 below IMG (a prefix ending in '/'); HLL and VLL default to "0".
#define CORVANE_IMAGE_SIZE_ROWS(IMG)                                                                      \
  SingleRow(6, {Part(IMG "biom:ImageHorizontalLineLengthPixelQuantity", "HLL_Text", "0")}),               \
      SingleRow(7, {Part(IMG "biom:ImageVerticalLineLengthPixelQuantity", "VLL_Text", "0")}),             \
      SingleRow(8, {Part(IMG "biom:ImageScaleUnitsCode", "SLC_Text")}),                                   \
      SingleRow(9, {Part(IMG "biom:ImageHorizontalPixelDensityValue", "THPS_Text")}),                     \
      SingleRow(10, {Part(IMG "biom:ImageVerticalPixelDensityValue", "TVPS_Text")}),                      \
      SingleRow(11, {Part(IMG "biom:ImageCompressionAlgorithmText", "Compression_Algorithm_Text")})

// The capture organisation rows below CAP (a prefix ending in "biom:ImageCaptureDetail/"): source agency (4),
// unit (CON), agency name (993), capture date (DAT), transmitted pixel densities (16, 17).
#define CORVANE_CAPTURE_ORG_ROWS(CAP, CON, DAT)                                                           \
  SingleRow(4, {Part(CAP "biom:CaptureOrganization/nc:OrganizationIdentification/nc:IdentificationID")}), \
      SingleRow(CON, {Part(CAP "biom:CaptureOrganization/nc:OrganizationUnitName")}),                     \
      SingleRow(993, {Part(CAP "biom:CaptureOrganization/nc:OrganizationName")}),                         \
      SingleRow(DAT, {Part(CAP "biom:CaptureDate/nc:Date")})

#define CORVANE_CAPTURE_DENSITY_ROWS(CAP)                                     \
  SingleRow(16, {Part(CAP "biom:CaptureHorizontalPixelDensityValue")}),       \
      SingleRow(17, {Part(CAP "biom:CaptureVerticalPixelDensityValue")})

// Device identification (903) and make, model, serial number (904).
#define CORVANE_DEVICE_ROWS(CAP_PATH)                                                            \
  SingleRow(903, {Part(CAP_PATH "/biom:CaptureDeviceIdentification/nc:IdentificationID")}),      \
      Row(904, {GroupPart(CAP_PATH, kDeviceGroup)})

// The readers of Types 10 to 99.
extern const XmlRecordReader kXmlType10Reader;
extern const XmlRecordReader kXmlType11Reader;
extern const XmlRecordReader kXmlType12Reader;
extern const XmlRecordReader kXmlType13Reader;
extern const XmlRecordReader kXmlType14Reader;
extern const XmlRecordReader kXmlType15Reader;
extern const XmlRecordReader kXmlType16Reader;
extern const XmlRecordReader kXmlType17Reader;
extern const XmlRecordReader kXmlType18Reader;
extern const XmlRecordReader kXmlType19Reader;
extern const XmlRecordReader kXmlType20Reader;
extern const XmlRecordReader kXmlType21Reader;
extern const XmlRecordReader kXmlType22Reader;
extern const XmlRecordReader kXmlType98Reader;
extern const XmlRecordReader kXmlType99Reader;

}  // namespace corvane
