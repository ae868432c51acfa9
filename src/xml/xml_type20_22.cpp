// Type-20, Type-21 and Type-22 readers of the XML encoding: the source representation and associated
// context records (the first media element found among image, audio and video, and below it the first
// capture detail found) and the non-photographic imagery record (its detail element).
#include "xml_blocks.h"
#include "xml_image_element.h"

namespace corvane {

namespace {

// Segment (16): identifiers and vertex count, then every vertex's coordinates in document order.
#define SEGMENT_ROWS(SEG)                                                                                    \
  AppendRow(16, {Part(SEG "biom:ImageSegmentIdentification/nc:IdentificationID"),                            \
                 Part(SEG "biom:ImageSegmentInternalIdentification/nc:IdentificationID"),                    \
                 Part(SEG "biom:PositionPolygonVertexQuantity")}),                                           \
      Row(16, {Part(SEG "biom:PositionPolygonVertex"), Part("biom:PositionHorizontalCoordinateValue"),       \
               Part("biom:PositionVerticalCoordinateValue")},                                                \
          XmlRowKind::ListInto)
// The Type-20 and Type-21 tables both expand this macro, and SEGMENT_ROWS, below their own MEDIA.
// Both macros stay defined until after the Type-22 table, which uses neither.
#define TIME_ROW(MEDIA) \
  AppendRow(19, {Part(MEDIA "biom:TimeSegment/biom:TimeSegmentStartTimeValue"), Part(MEDIA "biom:TimeSegment/biom:TimeSegmentEndTimeValue")})

// Media element for the Type-20 table, taken from xml_image_element.h. It is undefined after the
// table and defined again for Type-21, so each table's paths expand against its own record's media
// element.
#define MEDIA_ELEMENT CORVANE_XML_IMAGE_20
// The trailing "/" lets a child name follow directly, as in MEDIA "biom:ImageColorSpaceCode" for
// row 13.
#define MEDIA MEDIA_ELEMENT "/"
// Capture detail below the media element, under either name. CORVANE_DEVICE_ROWS and the row-998
// geo group take this form, without the slash, as their container.
#define CAPTURE_ELEMENT MEDIA "biom:BiometricCaptureDetail|biom:ImageCaptureDetail"
// Row 5 expands to the media element followed by
// "/biom:BiometricCaptureDetail|biom:ImageCaptureDetail/biom:CaptureDate/nc:Date".
#define CAP CAPTURE_ELEMENT "/"

// Record-level rows come first, then the rows below the media element (image size, 12, 13, 16,
// 19), then the capture-detail rows, so field numbers are not sorted. Row 993 holds the capture
// organisation's name, apart from its identifier in row 4.
constexpr XmlRow kType20Rows[] = {
    CORVANE_HEADER_ROWS,
    SingleRow(3, {Part("biom:SourceRecordCardinalityCode")}),
    AppendRow(14, {Part("biom:SourceAcquisition/biom:AcquisitionSourceCode"),
                   Part("biom:SourceAcquisition/biom:AcquisitionDigitalConversionDescriptionText"),
                   Part("biom:SourceAcquisition/biom:AcquisitionFormatDescriptionText"),
                   Part("biom:SourceAcquisition/biom:AcquisitionSpecialCharacteristicsText")}),
    AppendRow(15, {Part("biom:SourceFileFormat/biom:SourceFileCategoryText"),
                   Part("biom:SourceFileFormat/biom:SourceFileDecodingInstructionsText")}),
    SingleRow(20, {Part("biom:SourceCommentText")}),
    SingleRow(21, {Part("biom:SourceIdentification/nc:IdentificationID")}),
    UserDefinedRow(100),
    CORVANE_ANN_ROW,
    CORVANE_ASC_ROW,
    CORVANE_EFR_ROW,
    CORVANE_HAS_ROW,
    CORVANE_IMAGE_SIZE_ROWS(MEDIA),
    SingleRow(12, {Part(MEDIA "biom:ImageBitsPerPixelQuantity")}),
    SingleRow(13, {Part(MEDIA "biom:ImageColorSpaceCode")}),
    SEGMENT_ROWS(MEDIA "biom:ImageSegment/"),
    TIME_ROW(MEDIA),
    SingleRow(4, {Part(CAP "biom:CaptureOrganization/nc:OrganizationIdentification/nc:IdentificationID")}),
    SingleRow(993, {Part(CAP "biom:CaptureOrganization/nc:OrganizationName")}),
    SingleRow(5, {Part(CAP "biom:CaptureDate/nc:Date")}),
    SingleRow(17, {Part(CAP "biom:CaptureHorizontalPixelDensityValue")}),
    SingleRow(18, {Part(CAP "biom:CaptureVerticalPixelDensityValue")}),
    SingleRow(22, {Part(CAP "biom:ImageCaptureDateEstimateRange")}),
    CORVANE_DEVICE_ROWS(CAPTURE_ELEMENT),
    Row(998, {GroupPart(CAPTURE_ELEMENT, kGeoGroup)}),
};

#undef MEDIA_ELEMENT
#undef MEDIA
#undef CAPTURE_ELEMENT
#undef CAP
// Type-21's media element. The segment, time and capture paths below have the same shape as
// Type-20's.
#define MEDIA_ELEMENT CORVANE_XML_IMAGE_21
#define MEDIA MEDIA_ELEMENT "/"
#define CAPTURE_ELEMENT MEDIA "biom:BiometricCaptureDetail|biom:ImageCaptureDetail"
#define CAP CAPTURE_ELEMENT "/"
// Device information read directly below the record element, not below the media element. Only row
// 6 uses it.
#define MDI "biom:MedicalDeviceInformation/"

// Compared with the Type-20 table, this one has no rows 3, 12, 13, 14, 17 or 18 and no image size,
// device, ASC or EFR rows. It adds the subject group in row 46, the external file reference in row
// 994 and the organisation unit name in row 47.
constexpr XmlRow kType21Rows[] = {
    CORVANE_HEADER_ROWS,
    AppendRow(6, {Part(MDI "biom:DeviceTypeText"), Part(MDI "biom:DeviceManufacturerText"),
                  Part(MDI "biom:CaptureDeviceMakeText"), Part(MDI "biom:CaptureDeviceModelText"),
                  Part(MDI "biom:CaptureDeviceSerialNumberText"), Part(MDI "nc:CommentText")}),
    AppendRow(15, {Part("biom:ContextFileFormat/biom:ContextFileCategoryText"),
                   Part("biom:ContextFileFormat/biom:ContextFileDecodingInstructionsText")}),
    SingleRow(20, {Part("biom:ContextCommentText")}),
    SingleRow(21, {Part("biom:ContextIdentification/nc:IdentificationID")}),
    UserDefinedRow(100),
    Row(46, {GroupPart("biom:SubjectExistentialDetails", kSubjectGroup)}),
    CORVANE_ANN_ROW,
    SingleRow(994, {Part("biom:ContextExternalFileReferenceText")}),
    CORVANE_HAS_ROW,
    SEGMENT_ROWS(MEDIA "biom:ImageSegment/"),
    TIME_ROW(MEDIA),
    SingleRow(4, {Part(CAP "biom:CaptureOrganization/nc:OrganizationIdentification/nc:IdentificationID")}),
    SingleRow(47, {Part(CAP "biom:CaptureOrganization/nc:OrganizationUnitName")}),
    SingleRow(993, {Part(CAP "biom:CaptureOrganization/nc:OrganizationName")}),
    SingleRow(5, {Part(CAP "biom:CaptureDate/nc:Date")}),
    SingleRow(22, {Part(CAP "biom:ImageCaptureDateEstimateRange")}),
    Row(998, {GroupPart(CAPTURE_ELEMENT, kGeoGroup)}),
};

#undef MEDIA_ELEMENT
#undef MEDIA
#undef CAPTURE_ELEMENT
#undef CAP
#undef MDI
// The element is named once here and reused through NPI. The Type-22 reader below writes the same
// element out in full because DETAIL is undefined by then.
#define DETAIL "biom:NonPhotographicImageryDetail"
#define NPI DETAIL "/"
// Type-22 reads only biom:BiometricCaptureDetail, with no biom:ImageCaptureDetail alternative. The
// device rows and the row-998 group give that element without the slash.
#define CAP NPI "biom:BiometricCaptureDetail/"
// Dental radiograph information below the detail, read by the four parts of row 103.
#define DRI NPI "biom:DentalRadiographImageInformation/"

// Here the user-defined row starts at 200, not 100. Rows 3 and 5 read the capture date and the
// estimate range, which Types 20 and 21 keep in rows 5 and 22. Row 992 and the SOR row appear only
// in this table.
constexpr XmlRow kType22Rows[] = {
    CORVANE_HEADER_ROWS,
    UserDefinedRow(200),
    CORVANE_ANN_ROW,
    SingleRow(992, {Part("biom:Type2CrossReferenceIdentification/nc:IdentificationID")}),
    CORVANE_ASC_ROW,
    CORVANE_HAS_ROW,
    CORVANE_SOR_ROW,
    SingleRow(6, {Part(NPI "biom:ImageCategoryCode")}),
    SingleRow(20, {Part(NPI "biom:NonPhotographicImageryCommentText")}),
    Row(46, {GroupPart(NPI "biom:SubjectExistentialDetails", kSubjectGroup)}),
    SingleRow(101, {Part(NPI "biom:NonPhotographicImageTypeCode")}),
    SingleRow(102, {Part(NPI "biom:NonPhotographicImageFormatCode")}),
    AppendRow(103, {Part(DRI "biom:RadiographSize"), Part(DRI "biom:RadiographImageSeries"),
                    Part(DRI "biom:RadiographImageSeriesText"), Part(DRI "biom:RadiographImageInformationText")}),
    SingleRow(3, {Part(CAP "biom:CaptureDate/nc:Date")}),
    SingleRow(5, {Part(CAP "biom:ImageCaptureDateEstimateRange")}),
    CORVANE_DEVICE_ROWS(NPI "biom:BiometricCaptureDetail"),
    SingleRow(4, {Part(CAP "biom:CaptureOrganization/nc:OrganizationIdentification/nc:IdentificationID")}),
    SingleRow(47, {Part(CAP "biom:CaptureOrganization/nc:OrganizationUnitName")}),
    SingleRow(993, {Part(CAP "biom:CaptureOrganization/nc:OrganizationName")}),
    Row(998, {GroupPart(NPI "biom:BiometricCaptureDetail", kGeoGroup)}),
    // Record-level references, the analog one first; read with or without the detail element.
    SingleRow(994, {Part("biom:SourceExternalAnalogFileReferenceText"), Part("biom:SourceExternalDigitalImageReferenceText")}),
};

#undef DETAIL
#undef NPI
#undef CAP
#undef DRI
#undef SEGMENT_ROWS
#undef TIME_ROW

}  // namespace

// The payload path names three media alternatives, and nc:BinaryBase64Object is read below them.
// The last argument is true, as for the image readers of Types 3 to 8.
const XmlRecordReader kXmlType20Reader{20, kType20Rows,
                                       "biom:SourceImage|biom:SourceAudio|biom:SourceVideo/nc:BinaryBase64Object", true};
// Same shape as the Type-20 reader, with the context media elements in place of the source ones.
const XmlRecordReader kXmlType21Reader{21, kType21Rows,
                                       "biom:ContextImage|biom:ContextAudio|biom:ContextVideo/nc:BinaryBase64Object", true};
// A single payload path below the detail element, with no media alternatives.
const XmlRecordReader kXmlType22Reader{22, kType22Rows, "biom:NonPhotographicImageryDetail/nc:BinaryBase64Object", true};

}  // namespace corvane
