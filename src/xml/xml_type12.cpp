// Type-12 reader of the XML encoding: the forensic dental and oral record. Record-level rows, the Type-10
// and Type-22 cross references, the payload (a direct child of the record element), then the detail
// element; its joined fields are written whether or not the detail exists.
#include "xml_blocks.h"

namespace corvane {

namespace {

// DETAIL is the detail element's name alone. FDO adds the separator so that the prefixes below can
// be glued on through adjacent string literal concatenation.
#define DETAIL "biom:ForensicDentalOralDetail"
// Every detail path starts from FDO. So rows 20, 994, 4, 47, 993, 998 and 3 through 12 are all
// read below the one detail element, while the cross-reference rows carry no prefix.
#define FDO DETAIL "/"
// Prefixes nest by literal concatenation. SET expands to "biom:ForensicDentalOralDetail/"
// "biom:ForensicDentalSetting/", which the compiler joins into one string, so row 3's first part
// becomes
// "biom:ForensicDentalOralDetail/biom:ForensicDentalSetting/biom:ForensicAnalystCategoryCode".
#define SET FDO "biom:ForensicDentalSetting/"
// ODES and TDES differ only in the encoding-system element, so ENCODING_ROW gives rows 7 and 8 the
// same five child names under two parents. Each prefix must end in "/" because the macro appends
// the child names to it directly.
#define ODES FDO "biom:OriginalDentalEncodingSystemInformation/"
#define TDES FDO "biom:TransmittalDentalEncodingSystemInformation/"
// TDD feeds all eight parts of row 10, so each tooth field is read below biom:ToothDataDetail. MDD
// and DSTI play the same role for rows 11 and 12.
#define TDD FDO "biom:ToothDataDetail/"
#define MDD FDO "biom:MouthDataDetail/"
#define DSTI FDO "biom:DentalStudyToothImprintDetail/"
// CAP ends in "/" for rows 4, 47 and 993. Row 998 spells out FDO "biom:DentalCaptureDetail"
// instead, because GroupPart is handed the element path itself without the trailing separator.
#define CAP FDO "biom:DentalCaptureDetail/"
// Encoding system information (rows 7 and 8): name, version, permanence, granularity, numbering.
#define ENCODING_ROW(ROW, G)                                                                                \
  Row(ROW, {Part(G "biom:SystemNameCode"), Part(G "biom:SystemVersionText"), Part(G "biom:ToothPermanenceCategoryCode"), \
            Part(G "biom:RestorationDataGranularityCode"), Part(G "biom:MorphologyPositionalNumberingCode")})

// The group's twelve paths carry no prefix. Their only use is row 6, which passes the group to
// GroupPart together with the biom:DentalSubjectInformation element path, so the names stand
// relative to that element rather than to the record.
constexpr XmlGroup kSubjectInformationGroup = Group({
    Part("biom:SubjectStatusCode"),
    Part("biom:SubjectLastContactDate/nc:Date"),
    Part("biom:SubjectLastContactDateEstimateRange"),
    Part("nc:PersonBirthDate/nc:Date"),
    Part("biom:SubjectBirthDateEstimateRange"),
    Part("nc:PersonEthnicityText"),
    Part("biom:SubjectDNARecordsAvailableCode"),
    Part("biom:SubjectCollectionLocationDescriptionText"),
    Part("biom:SubjectEstimatedDeathDate"),
    Part("biom:SubjectDeathDateRange"),
    Part("biom:SubjectDeathTimeEstimateRationaleText"),
    Part("biom:SubjectDeathAgeEstimateText"),
});

// Entries run in table order, not numeric order: row 3 follows 998, and rows 990 to 992 come
// before the detail rows. Rows 990 and 991 give the cross-reference element and its
// nc:IdentificationID child as two separate parts, whereas row 992 gives one joined path.
constexpr XmlRow kType12Rows[] = {
    CORVANE_HEADER_ROWS,
    UserDefinedRow(200),
    CORVANE_ANN_ROW,
    // Cross references: every element that holds an identifier, in document order.
    ListRow(990, {Part("biom:Type10CrossReferenceIdentification"), Part("nc:IdentificationID")}),
    ListRow(991, {Part("biom:Type22CrossReferenceIdentification"), Part("nc:IdentificationID")}),
    SingleRow(992, {Part("biom:Type2CrossReferenceIdentification/nc:IdentificationID")}),
    CORVANE_ASC_ROW,
    CORVANE_HAS_ROW,
    // The detail element.
    SingleRow(20, {Part(FDO "biom:ForensicDentalCommentText")}),
    SingleRow(994, {Part(FDO "biom:SourceExternalDigitalImageReferenceText")}),
    SingleRow(4, {Part(CAP "biom:CaptureOrganization/nc:OrganizationIdentification/nc:IdentificationID")}),
    SingleRow(47, {Part(CAP "biom:CaptureOrganization/nc:OrganizationUnitName")}),
    SingleRow(993, {Part(CAP "biom:CaptureOrganization/nc:OrganizationName")}),
    Row(998, {GroupPart(FDO "biom:DentalCaptureDetail", kGeoGroup)}),
    // Written last, found or not. The source country is the last of its six forms present.
    Row(3, {Part(SET "biom:ForensicAnalystCategoryCode"),
            Part(SET "nc:OrganizationPrimaryContactInformation/nc:ContactInformationDescriptionText"),
            Part(SET "biom:ForensicSourceCountryGENCNumericCode|biom:ForensicSourceCountryGENCAlpha3Code|"
                     "biom:ForensicSourceCountryGENCAlpha2Code|biom:ForensicSourceCountryISO3166NumericCode|"
                     "biom:ForensicSourceCountryISO3166Alpha3Code|biom:ForensicSourceCountryISO3166Alpha2Code")}),
    Row(6, {GroupPart(FDO "biom:DentalSubjectInformation", kSubjectInformationGroup)}),
    ENCODING_ROW(7, ODES),
    ENCODING_ROW(8, TDES),
    Row(9, {Part(FDO "biom:DentalHistoryDataDetail/biom:DentalHistoryADAReferenceCode"),
            Part(FDO "biom:DentalHistoryDataDetail/biom:DentalHistoryAdditionalDescriptiveText")}),
    Row(10, {Part(TDD "biom:ToothDataRecordingDate/nc:Date"), Part(TDD "biom:ToothDataRecordingDateEstimateRange"),
             Part(TDD "biom:ToothID"), Part(TDD "biom:OriginalSystemEncodingText"),
             Part(TDD "biom:ToothDataADAReferenceCodeList/biom:ADAReferenceCodeText"), Part(TDD "biom:TransmittedToothEncodingText"),
             Part(TDD "biom:ToothIDCertaintyCode"), Part(TDD "biom:ToothDataAdditionalDescriptiveText")}),
    Row(11, {Part(MDD "biom:MouthDataRecordingDate/nc:Date"), Part(MDD "biom:MouthDataRecordingDateEstimateRange"),
             Part(MDD "biom:MouthDataADAReferenceCodeList/biom:ADAReferenceCodeText"),
             Part(MDD "biom:MouthDataAdditionalDescriptiveText")}),
    Row(12, {Part(DSTI "biom:DentalStudyRecordingDate/nc:Date"), Part(DSTI "biom:DentalStudyRecordingDateEstimateRange"),
             Part(DSTI "biom:DentalStudyReferenceCode"), Part(DSTI "biom:DentalStudyAdditionalDescriptiveText")}),
};

#undef DETAIL
#undef FDO
#undef SET
#undef ODES
#undef TDES
#undef TDD
#undef MDD
#undef DSTI
#undef CAP
#undef ENCODING_ROW

}  // namespace

// The reader is built from the type number 12, the row table, the payload path and a flag.
// kType12Rows has internal linkage through the unnamed namespace, so other files cannot name it
// directly, only this reader.
const XmlRecordReader kXmlType12Reader{12, kType12Rows, "nc:BinaryBase64Object", true};

}  // namespace corvane
