// Rows that many record types share in their XML field tables, written once, and the joining of a type's
// own rows with them into one table.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>

#include "xml_edit_tables.h"

namespace corvane {

// One table from its parts, in order.
template <size_t... N>
constexpr std::array<XmlFieldRow, (N + ...)> JoinRows(const std::array<XmlFieldRow, N> &...parts) {
  // The result holds the sum of the parts' sizes, and the value-initialised rows{} gives a
  // constexpr array every element before the copies fill it. For kCaptureRecordRows the parts hold
  // 4, 1, 3, 1, 1, 2, 1, 2 and 15 rows, so the joined table has 30.
  std::array<XmlFieldRow, (N + ...)> rows{};
  // `at` is the offset where the next part starts. The comma fold below runs left to right: it
  // copies one part into place, then advances `at` by that part's size, so the parts keep their
  // argument order with no gaps or overlaps. In kCaptureRecordRows the four annotation rows take
  // places 0 to 3, the device identification row place 4, make, model and serial places 5 to 7,
  // and so on up to the 15 capture-location rows in places 15 to 29. std::copy can run here
  // because it is constexpr from C++20 on.
  size_t at = 0;
  ((std::copy(parts.begin(), parts.end(), rows.begin() + static_cast<std::ptrdiff_t>(at)), at += N), ...);
  return rows;
}

// Turns a braced list of rows into a std::array whose size N is deduced from the list. A type's
// own rows can then be written inline and passed to JoinRows beside the shared blocks without
// being counted by hand. A wrong hand count would either leave value-initialised rows at the end
// or fail to compile.
template <size_t N>
constexpr std::array<XmlFieldRow, N> Rows(XmlFieldRow (&&rows)[N]) {
  // std::to_array copies the elements of the list in order into a new array of the same length.
  // Inside the function `rows` is a named lvalue, so the elements are copied and not moved, which
  // XmlFieldRow must allow.
  return std::to_array(rows);
}

// Image size and pixel density (6 to 10).
inline constexpr std::array<XmlFieldRow, 5> kImageSizeRows = {{
    {6, XmlTest::Or, "HLL", nullptr, "biom:ImageHorizontalLineLengthPixelQuantity"},
    {7, XmlTest::Or, "VLL", nullptr, "biom:ImageVerticalLineLengthPixelQuantity"},
    {8, XmlTest::Or, "SLC", nullptr, "biom:ImageScaleUnitsCode"},
    {9, XmlTest::Or, "THPS", "HPS", "biom:ImageHorizontalPixelDensityValue"},
    {10, XmlTest::Or, "TVPS", "VPS", "biom:ImageVerticalPixelDensityValue"},
}};

// Subject condition (46), below the image element.
inline constexpr std::array<XmlFieldRow, 3> kSubjectRows = {{
    {46, XmlTest::And, "SUB_SSC", nullptr, "biom:SubjectExistentialDetails/biom:SubjectExistentialStatusCode"},
    {46, XmlTest::And, "SUB_SBSC", nullptr, "biom:SubjectExistentialDetails/biom:SubjectBodyStatusCode"},
    {46, XmlTest::And, "SUB_SBCC", nullptr, "biom:SubjectExistentialDetails/biom:SubjectBodyClassCode"},
}};

// Subject condition (46), at the record element.
inline constexpr std::array<XmlFieldRow, 3> kSubjectRowsAtRecord = {{
    {46, XmlTest::And, "SUB_SSC", nullptr, "biom:SubjectExistentialDetails/biom:SubjectExistentialStatusCode", XmlFrom::Record},
    {46, XmlTest::And, "SUB_SBSC", nullptr, "biom:SubjectExistentialDetails/biom:SubjectBodyStatusCode", XmlFrom::Record},
    {46, XmlTest::And, "SUB_SBCC", nullptr, "biom:SubjectExistentialDetails/biom:SubjectBodyClassCode", XmlFrom::Record},
}};

// Annotations (902).
inline constexpr std::array<XmlFieldRow, 4> kAnnotationRows = {{
    {902, XmlTest::And, "ANN_GMT", nullptr, "biom:ProcessAnnotation/biom:ProcessUTCDate/nc:DateTime", XmlFrom::Record},
    {902, XmlTest::And, "ANN_NAV", nullptr, "biom:ProcessAnnotation/biom:ProcessName", XmlFrom::Record},
    {902, XmlTest::And, "ANN_OWN", nullptr, "biom:ProcessAnnotation/biom:ProcessOwnerText", XmlFrom::Record},
    {902, XmlTest::And, "ANN_PRO", nullptr, "biom:ProcessAnnotation/biom:ProcessDescriptionText", XmlFrom::Record},
}};

// Device unique identifier (903).
inline constexpr std::array<XmlFieldRow, 1> kDeviceIdentificationRows = {{
    {903, XmlTest::Or, "DUI", nullptr, "biom:ImageCaptureDetail/biom:CaptureDeviceIdentification/nc:IdentificationID"},
}};

// Make, model and serial number (904).
inline constexpr std::array<XmlFieldRow, 3> kDeviceMakeModelRows = {{
    {904, XmlTest::And, "MMS_MAK", nullptr, "biom:ImageCaptureDetail/biom:CaptureDeviceMakeText"},
    {904, XmlTest::And, "MMS_MOD", nullptr, "biom:ImageCaptureDetail/biom:CaptureDeviceModelText"},
    {904, XmlTest::And, "MMS_SER", nullptr, "biom:ImageCaptureDetail/biom:CaptureDeviceSerialNumberText"},
}};

// Source agency name (993).
inline constexpr std::array<XmlFieldRow, 1> kSourceAgencyNameRows = {{
    {993, XmlTest::Or, "SAN", nullptr, "biom:ImageCaptureDetail/biom:CaptureOrganization/nc:OrganizationName"},
}};

// External file reference (994).
inline constexpr std::array<XmlFieldRow, 1> kExternalFileRows = {{
    {994, XmlTest::Or, "EFR", nullptr, "biom:SourceExternalFileReferenceText", XmlFrom::Record},
}};

// Associated context (995).
inline constexpr std::array<XmlFieldRow, 2> kAssociatedContextRows = {{
    {995, XmlTest::And, "ASC_ACN", nullptr, "biom:AssociatedContext/biom:ContextIdentification/nc:IdentificationID", XmlFrom::Record},
    {995, XmlTest::And, "ASC_ASP", nullptr, "biom:AssociatedContext/biom:ImageSegmentIdentification/nc:IdentificationID", XmlFrom::Record},
}};

// Hash (996).
inline constexpr std::array<XmlFieldRow, 1> kHashRows = {{
    {996, XmlTest::Or, "HAS", nullptr, "biom:ImageHashValue", XmlFrom::Record},
}};

// Source representation (997).
inline constexpr std::array<XmlFieldRow, 2> kSourceRepresentationRows = {{
    {997, XmlTest::And, "SOR_SRN", nullptr, "biom:SourceRepresentation/biom:SourceIdentification/nc:IdentificationID", XmlFrom::Record},
    {997, XmlTest::And, "SOR_RSP", nullptr, "biom:SourceRepresentation/biom:ImageSegmentIdentification/nc:IdentificationID", XmlFrom::Record},
}};

// Capture location and time (998).
inline constexpr std::array<XmlFieldRow, 15> kCaptureLocationRows = {{
    {998, XmlTest::And, "GEO_UTE", nullptr, "biom:ImageCaptureDetail/biom:CaptureUTCDateTime/nc:DateTime"},
    {998, XmlTest::And, "GEO_LTD", nullptr, "biom:ImageCaptureDetail/biom:CaptureLocation/biom:LocationTwoDimensionalGeographicCoordinate/nc:GeographicCoordinateLatitude/nc:LatitudeDegreeValue"},
    {998, XmlTest::And, "GEO_LTM", nullptr, "biom:ImageCaptureDetail/biom:CaptureLocation/biom:LocationTwoDimensionalGeographicCoordinate/nc:GeographicCoordinateLatitude/nc:LatitudeMinuteValue"},
    {998, XmlTest::And, "GEO_LTS", nullptr, "biom:ImageCaptureDetail/biom:CaptureLocation/biom:LocationTwoDimensionalGeographicCoordinate/nc:GeographicCoordinateLatitude/nc:LatitudeSecondValue"},
    {998, XmlTest::And, "GEO_LGD", nullptr, "biom:ImageCaptureDetail/biom:CaptureLocation/biom:LocationTwoDimensionalGeographicCoordinate/nc:GeographicCoordinateLongitude/nc:LongitudeDegreeValue"},
    {998, XmlTest::And, "GEO_LGM", nullptr, "biom:ImageCaptureDetail/biom:CaptureLocation/biom:LocationTwoDimensionalGeographicCoordinate/nc:GeographicCoordinateLongitude/nc:LongitudeMinuteValue"},
    {998, XmlTest::And, "GEO_LGS", nullptr, "biom:ImageCaptureDetail/biom:CaptureLocation/biom:LocationTwoDimensionalGeographicCoordinate/nc:GeographicCoordinateLongitude/nc:LongitudeSecondValue"},
    {998, XmlTest::And, "GEO_ELE", nullptr, "biom:ImageCaptureDetail/biom:CaptureLocation/nc:LocationGeographicElevation/nc:MeasurePointValue"},
    {998, XmlTest::And, "GEO_GDC", nullptr, "biom:ImageCaptureDetail/biom:CaptureLocation/biom:LocationTwoDimensionalGeographicCoordinate/biom:GeodeticDatumCoordinateSystemCode|biom:GeodeticDatumCoordinateSystemName"},
    {998, XmlTest::And, "GEO_GCM", nullptr, "biom:ImageCaptureDetail/biom:CaptureLocation/nc:LocationUTMCoordinate/nc:UTMGridZoneID"},
    {998, XmlTest::And, "GEO_GCE", nullptr, "biom:ImageCaptureDetail/biom:CaptureLocation/nc:LocationUTMCoordinate/nc:UTMEastingValue"},
    {998, XmlTest::And, "GEO_GCN", nullptr, "biom:ImageCaptureDetail/biom:CaptureLocation/nc:LocationUTMCoordinate/nc:UTMNorthingValue"},
    {998, XmlTest::And, "GEO_GRT", nullptr, "biom:ImageCaptureDetail/biom:CaptureLocation/nc:LocationDescriptionText"},
    {998, XmlTest::And, "GEO_OSI", nullptr, "biom:ImageCaptureDetail/biom:CaptureLocation/biom:LocationAlternateGeographicSystemValue/biom:GeographicLocationSystemName"},
    {998, XmlTest::And, "GEO_OCV", nullptr, "biom:ImageCaptureDetail/biom:CaptureLocation/biom:LocationAlternateGeographicSystemValue/biom:GeographicLocationText"},
}};

// Fields 902 to 998 of the image records that hold all of them.
inline constexpr auto kCaptureRecordRows =
    JoinRows(kAnnotationRows, kDeviceIdentificationRows, kDeviceMakeModelRows, kSourceAgencyNameRows, kExternalFileRows,
             kAssociatedContextRows, kHashRows, kSourceRepresentationRows, kCaptureLocationRows);

}  // namespace corvane
