// Type-2 reader of the XML encoding: the descriptive text record's fields, read from the domain-defined
// descriptive detail into the rows of Type-2 template 1.
#include "xml_reader.h"

namespace corvane {

namespace {

// The detail (D) and its containers. The INT-I profile names the detail under its own prefix: both names
// are read.
#define D "itl:UserDefinedDescriptiveDetail/itl:DomainDefinedDescriptiveDetail|int-i:DomainDefinedDescriptiveDetail/"
// Record metadata container below the detail, used by rows 4, 5, 8, 9, 63, 92 and 93, with MI
// nested under it. Because D already holds both detail names, row 8 reads
// "itl:UserDefinedDescriptiveDetail/itl:DomainDefinedDescriptiveDetail|int-i:DomainDefinedDescriptiveDetail/int-i:RecordMetadata/int-i:LatentCaseEvidenceIdentifier".
#define M D "int-i:RecordMetadata/"
// Identifiers below the metadata. Rows 7, 10 and 11 pair a country code with an ID, rows 12 to 16
// pair an int-i:MiscIDType with an ID, and rows 90 and 91 read one element each.
#define MI M "int-i:MiscellaneousIdentification/"
// Activity container, used only by rows 19 and 23. Row 23 puts the capture organisation's
// identifier, its name and its eight address parts into one row.
#define A D "int-i:RecordActivity/"
// Offence container for rows 21, 22 and 54 to 56. These rows are not next to each other in the
// table because the table keeps rows in field-number order.
#define O D "int-i:RecordOffence/"
// Subject container for rows 30, 34 to 39, 75 and 76. Row 30 reads seven name parts in the listed
// order: prefix, given, middle, surname, suffix, maiden and extended name.
#define S D "int-i:RecordSubject/"
// Response data container. Rows 74 and 77 read directly below it, and row 64 reads below it
// through RL.
#define R D "int-i:TransactionResponseData/"
// Row 64 mixes two parts below int-i:TransactionCandidate with three read directly below the list:
// total quantity, category code and search results code.
#define RL R "int-i:RespondentsList/"
// DATE goes after a container path that ends in "/", so row 55 reads O
// "int-i:OffenceDateTime/nc:DateTime|nc:Date". Rows 35 and 92 write nc:Date out in full and so
// never read nc:DateTime.
#define DATE "nc:DateTime|nc:Date"  // a date group: "nc:DateTime", else "nc:Date"

// Eight address parts with no label, the full-text line before the structured parts. Rows 22, 23
// and 37 each place this group below a different nc:LocationAddress element, so one table serves
// the arrest, capture-organisation and birth locations.
constexpr XmlGroup kAddress = Group({
    Part("nc:AddressFullText"),
    Part("nc:StructuredAddress/nc:LocationStreet/nc:StreetNumberText"),
    Part("nc:StructuredAddress/nc:LocationStreet/nc:StreetName"),
    Part("nc:StructuredAddress/nc:LocationCityName"),
    Part("nc:StructuredAddress/nc:LocationCountyName"),
    Part("nc:StructuredAddress/nc:LocationStateName"),
    Part("nc:StructuredAddress/nc:LocationCountryISO3166Alpha3Code"),
    Part("nc:StructuredAddress/nc:LocationPostalCode"),
});

// Only rows 1 and 2 carry labels; every other part has a path alone and no default. Field numbers
// absent here, such as 3, 6, 17, 18 and 20, are not filled by this table. Row numbers rise through
// the array even though the containers they read from are interleaved.
constexpr XmlRow kType2Rows[] = {
    Row(1, {Part("biom:RecordCategoryCode", "RCC_Text")}),
    Row(2, {Part("biom:ImageReferenceIdentification/nc:IdentificationID", "IDC_Text")}),
    Row(4, {Part(M "int-i:RecordCreationDate/" DATE)}),
    Row(5, {Part(M "int-i:RecordLastUpdateDate/" DATE)}),
    Row(7, {Part(MI "int-i:NationalCaseIdentifier/int-i:LocationCountryISO3166Alpha3Code"),
            Part(MI "int-i:NationalCaseIdentifier/nc:IdentificationID")}),
    Row(8, {Part(M "int-i:LatentCaseEvidenceIdentifier")}),
    Row(9, {Part(M "int-i:LatentIdentifier")}),
    Row(10, {Part(MI "int-i:NationalPersonIdentifier/int-i:LocationCountryISO3166Alpha3Code"),
             Part(MI "int-i:NationalPersonIdentifier/nc:IdentificationID")}),
    Row(11, {Part(MI "int-i:NationalBusinessReference/int-i:LocationCountryISO3166Alpha3Code"),
             Part(MI "int-i:NationalBusinessReference/nc:IdentificationID")}),
    Row(12, {Part(MI "int-i:MiscellaneousIdentificationID1/int-i:MiscIDType"),
             Part(MI "int-i:MiscellaneousIdentificationID1/nc:IdentificationID")}),
    Row(13, {Part(MI "int-i:MiscellaneousIdentificationID2/int-i:MiscIDType"),
             Part(MI "int-i:MiscellaneousIdentificationID2/nc:IdentificationID")}),
    Row(14, {Part(MI "int-i:MiscellaneousIdentificationID3/int-i:MiscIDType"),
             Part(MI "int-i:MiscellaneousIdentificationID3/nc:IdentificationID")}),
    Row(15, {Part(MI "int-i:MiscellaneousIdentificationID4/int-i:MiscIDType"),
             Part(MI "int-i:MiscellaneousIdentificationID4/nc:IdentificationID")}),
    Row(16, {Part(MI "int-i:MiscellaneousIdentificationID5/int-i:MiscIDType"),
             Part(MI "int-i:MiscellaneousIdentificationID5/nc:IdentificationID")}),
    Row(19, {Part(A "biom:RecordCreationDate/" DATE)}),
    Row(21, {Part(O "int-i:OffenceDescriptionCode")}),
    Row(22, {GroupPart(O "int-i:ArrestLocation/nc:LocationAddress", kAddress)}),
    Row(23, {Part(A "int-i:CaptureOrganization/nc:OrganizationIdentification/nc:IdentificationID"),
             Part(A "int-i:CaptureOrganization/nc:OrganizationName"),
             GroupPart(A "int-i:CaptureOrganization/nc:LocationAddress", kAddress)}),
    Row(30, {Part(S "int-i:PersonName/nc:PersonNamePrefixText"), Part(S "int-i:PersonName/nc:PersonGivenName"),
             Part(S "int-i:PersonName/nc:PersonMiddleName"), Part(S "int-i:PersonName/nc:PersonSurName"),
             Part(S "int-i:PersonName/nc:PersonNameSuffixText"), Part(S "int-i:PersonName/nc:PersonMaidenName"),
             Part(S "int-i:PersonName/int-i:PersonExtendedName")}),
    Row(34, {Part(S "int-i:PersonAliases")}),
    Row(35, {Part(S "nc:PersonBirthDate/nc:Date")}),
    Row(36, {Part(S "int-i:PersonBirthDateRange/nc:StartDate"), Part(S "int-i:PersonBirthDateRange/nc:EndDate")}),
    Row(37, {GroupPart(S "nc:PersonBirthLocation/nc:LocationAddress", kAddress)}),
    Row(38, {Part(S "nc:PersonCitizenshipISO3166Alpha3Code")}),
    Row(39, {Part(S "int-i:PersonSexCode")}),
    Row(54, {Part(O "int-i:OffenceDescriptionText")}),
    Row(55, {Part(O "int-i:OffenceDateTime/" DATE)}),
    Row(56, {Part(O "int-i:OffenceDateTimeRange/nc:StartDate/" DATE),
             Part(O "int-i:OffenceDateTimeRange/nc:EndDate/" DATE)}),
    Row(63, {Part(M "int-i:ContactInformation/nc:ContactTelephoneNumber/nc:FullTelephoneNumber/nc:TelephoneNumberFullID"),
             Part(M "int-i:ContactInformation/nc:OrganizationName"),
             Part(M "int-i:ContactInformation/nc:PersonFullName"),
             Part(M "int-i:ContactInformation/int-i:AdditionalContactInformationText")}),
    Row(64, {Part(RL "int-i:TransactionCandidate/int-i:CandidateSequenceID/nc:IdentificationID"),
             Part(RL "int-i:TransactionCandidate/int-i:TransactionCandidateManualVerificationIndicator"),
             Part(RL "int-i:TransactionCandidatesTotalQuantity"), Part(RL "int-i:TransactionCategoryCode"),
             Part(RL "int-i:TransactionSearchResultsCode")}),
    Row(74, {Part(R "int-i:ErrorMessage/int-i:ErrorCode"), Part(R "int-i:ErrorMessage/int-i:ErrorFieldMnemonicCode"),
             Part(R "int-i:ErrorMessage/int-i:ErrorMessageText")}),
    Row(75, {Part(S "int-i:PersonFather")}),
    Row(76, {Part(S "int-i:PersonMother")}),
    Row(77, {Part(R "int-i:LatentMatchingPosition/int-i:LatentMatchingPositionSearch"),
             Part(R "int-i:LatentMatchingPosition/int-i:LatentMatchingPositionCandidate")}),
    Row(90, {Part(MI "int-i:InterpolReferenceNumber")}),
    Row(91, {Part(MI "int-i:NationalPersonInquiryIdentifier")}),
    Row(92, {Part(M "nc:ExpirationDate/nc:Date")}),
    Row(93, {Part(M "int-i:LatentUniqueIdentifier")}),
    Row(94, {Part(D "int-i:TransactionMetadata/int-i:ResultDeterminationMode")}),
    Row(95, {Part(D "int-i:RecordCivil/int-i:CivilDescriptionCode")}),
    Row(96, {Part(D "int-i:RecordCivil/int-i:CivilDescriptionText")}),
};

#undef D
#undef M
#undef MI
#undef A
#undef O
#undef S
#undef R
#undef RL
#undef DATE

}  // namespace

// No payload and no bitmap: the Type-2 record has neither.
const XmlRecordReader kXmlType2Reader{2, kType2Rows, nullptr, false};

}  // namespace corvane
