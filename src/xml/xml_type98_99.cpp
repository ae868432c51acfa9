// Type-98 and Type-99 readers of the XML encoding: the information assurance record (no payload) and the
// CBEFF biometric data record, whose header fields, payload and capture facts sit below "biom:CBEFFImage".
#include "xml_blocks.h"

namespace corvane {

namespace {

// Each of the five parts of field 900 is the log entry's path joined to one child name; the macro
// is undefined right after the table that uses it.
#define LOG "biom:AssuranceLogEntry/"

// Each row pairs a field number with the element paths it is read from. Adjacent string literals
// join at compile time, so every path here is a constant.
constexpr XmlRow kType98Rows[] = {
    CORVANE_HEADER_ROWS,
    SingleRow(3, {Part("biom:AssuranceFormatOwnerIdentification/nc:IdentificationID")}),
    SingleRow(4, {Part("biom:AssuranceOrganization/nc:OrganizationIdentification/nc:IdentificationID")}),
    SingleRow(993, {Part("biom:AssuranceOrganization/nc:OrganizationName")}),
    SingleRow(5, {Part("biom:AssuranceFormatIdentification/nc:IdentificationID")}),
    SingleRow(6, {Part("biom:AssuranceDateTime/nc:DateTime")}),
    UserDefinedRow(200),
    // The first log entry only.
    AppendRow(900, {Part(LOG "biom:AssuranceLogEventCode"), Part(LOG "biom:AssuranceLogEventReasonText"),
                    Part(LOG "biom:AssuranceLogEventLocationText"), Part(LOG "biom:AssuranceLogAgentText"),
                    Part(LOG "biom:AssuranceLogEventOriginalValueText")}),
    SingleRow(901, {Part("biom:AssuranceAuditRevisionIdentification/nc:IdentificationID")}),
};

#undef LOG
#define CBEFF "biom:CBEFFImage/"
// CAP expands through CBEFF, so both must stay defined until the table below is complete, and both
// are undefined after it.
#define CAP CBEFF "biom:ImageCaptureDetail/"

// Fields 5, 4 and 993 share their numbers with the Type-98 table but are read from elements under
// the capture detail. Field 998 reads a group of parts rooted there through kGeoGroup.
constexpr XmlRow kType99Rows[] = {
    CORVANE_HEADER_ROWS,
    UserDefinedRow(200),
    CORVANE_ANN_ROW,
    CORVANE_ASC_ROW,
    CORVANE_HAS_ROW,
    CORVANE_SOR_ROW,
    SingleRow(100, {Part(CBEFF "biom:CBEFFVersionIdentification/nc:IdentificationID")}),
    SingleRow(101, {Part(CBEFF "biom:CBEFFCategoryCode")}),
    AppendRow(102, {Part(CBEFF "biom:ImageQuality/biom:QualityValue"),
                    Part(CBEFF "biom:ImageQuality/biom:QualityAlgorithmVendorIdentification/nc:IdentificationID"),
                    Part(CBEFF "biom:ImageQuality/biom:QualityAlgorithmProductIdentification/nc:IdentificationID")}),
    SingleRow(103, {Part(CBEFF "biom:CBEFFFormatOwnerIdentification/nc:IdentificationID")}),
    SingleRow(104, {Part(CBEFF "biom:CBEFFFormatCategoryIdentification/nc:IdentificationID")}),
    SingleRow(5, {Part(CAP "biom:CaptureDate/nc:Date")}),
    CORVANE_DEVICE_ROWS(CBEFF "biom:ImageCaptureDetail"),
    SingleRow(4, {Part(CAP "biom:CaptureOrganization/nc:OrganizationIdentification/nc:IdentificationID")}),
    SingleRow(993, {Part(CAP "biom:CaptureOrganization/nc:OrganizationName")}),
    Row(998, {GroupPart(CBEFF "biom:ImageCaptureDetail", kGeoGroup)}),
};

#undef CBEFF
#undef CAP

}  // namespace

// The null third argument goes with the Type-98 record having no payload, while the Type-99 reader
// names the base64 object under the CBEFF image in that position.
const XmlRecordReader kXmlType98Reader{98, kType98Rows, nullptr, true};
const XmlRecordReader kXmlType99Reader{99, kType99Rows, "biom:CBEFFImage/nc:BinaryBase64Object", true};

}  // namespace corvane
