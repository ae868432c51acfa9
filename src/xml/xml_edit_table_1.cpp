// Type-1 field table: paths below biom:Transaction. Field 1.003 is kept by the record writers and deletion.
// The INT-I profile's names of the category and the two organisations are the second choices the reader
// takes, so an edit goes into whichever of the two the record holds.
#include "xml_edit_tables.h"

namespace corvane {

namespace {

// Short aliases so the rows below fit on one line. In this table And marks each field split into
// separately named items that share a field number (2, 13, 15, 16 and 17). Or marks each field
// written as a single item.
constexpr XmlTest Or = XmlTest::Or, And = XmlTest::And;

// The '|' names two alternatives for one step. WriteXMLPath follows whichever of the two the
// record already holds, and makes the biom: form, the first name, when it holds neither. Fields 7
// and 17 (DAI and ANM_DAN) share this macro, so both land under the same destination organisation
// element. After a write the parent keeps only one form of that step.
#define DESTINATION "biom:TransactionDestinationOrganization|int-i:TransactionDestinationOrganization"
// The same choice of two names for the originating organisation, shared by field 8 (ORI) and the
// ANM_OAN item of field 17. Both of them reach the one element the record holds.
#define ORIGINATING "biom:TransactionOriginatingOrganization|int-i:TransactionOriginatingOrganization"

// Each row gives the field number, its test, the item name, a second name (nullptr in every row
// here) and the element path below biom:Transaction. Items of one field share their leading steps:
// with DOM_DNM written, DOM_DVN reuses the existing biom:TransactionDomain and adds only its own
// children. Field 3 carries kKeptByEditor in place of a path.
constexpr XmlFieldRow kType1Rows[] = {
    {2, And, "VER_MAJ", nullptr, "biom:TransactionMajorVersionValue"},
    {2, And, "VER_MIN", nullptr, "biom:TransactionMinorVersionValue"},
    {3, Or, "CNT", nullptr, kKeptByEditor},
    {4, Or, "TOT", nullptr, "biom:TransactionCategoryCode|int-i:TransactionCategoryCode"},
    {5, Or, "DAT", nullptr, "biom:TransactionDate/nc:Date"},
    {6, Or, "PRY", nullptr, "biom:TransactionPriorityValue"},
    {7, Or, "DAI", nullptr, DESTINATION "/nc:OrganizationIdentification/nc:IdentificationID"},
    {8, Or, "ORI", nullptr, ORIGINATING "/nc:OrganizationIdentification/nc:IdentificationID"},
    {9, Or, "TCN", nullptr, "biom:TransactionControlIdentification/nc:IdentificationID"},
    {10, Or, "TCR", nullptr, "biom:TransactionControlReferenceIdentification/nc:IdentificationID"},
    {11, Or, "NSR", nullptr, "biom:TransactionImageResolutionDetails/biom:NativeScanningResolutionValue"},
    {12, Or, "NTR", nullptr, "biom:TransactionImageResolutionDetails/biom:NominalTransmittingResolutionValue"},
    {13, And, "DOM_DNM", nullptr, "biom:TransactionDomain/biom:TransactionDomainName"},
    {13, And, "DOM_DVN", nullptr, "biom:TransactionDomain/biom:DomainVersionNumberIdentification/nc:IdentificationID"},
    {14, Or, "GMT", nullptr, "biom:TransactionUTCDate/nc:DateTime"},
    {15, And, "DCS_CSI", nullptr, "biom:TransactionCharacterSetDirectory/biom:CharacterSetIndexCode"},
    {15, And, "DCS_CSN", nullptr, "biom:TransactionCharacterSetDirectory/biom:CharacterSetCommonNameCode"},
    {15, And, "DCS_CSV", nullptr, "biom:TransactionCharacterSetDirectory/biom:CharacterSetVersionIdentification/nc:IdentificationID"},
    {16, And, "APS_APO", nullptr, "biom:TransactionApplicationProfile/biom:ApplicationProfileOrganizationName"},
    {16, And, "APS_APN", nullptr, "biom:TransactionApplicationProfile/biom:ApplicationProfileName"},
    {16, And, "APS_APV", nullptr, "biom:TransactionApplicationProfile/biom:ApplicationProfileVersionIdentification/nc:IdentificationID"},
    {17, And, "ANM_DAN", nullptr, DESTINATION "/nc:OrganizationName"},
    {17, And, "ANM_OAN", nullptr, ORIGINATING "/nc:OrganizationName"},
    {18, Or, "GNS", nullptr, "biom:TransactionGeographicNameSetCode"},
};

#undef DESTINATION
#undef ORIGINATING

}  // namespace

// The span views the static 24-row array, so it stays valid for the program's whole run and holds
// the rows in the order written above.
std::span<const XmlFieldRow> XmlFieldRows1() { return kType1Rows; }

}  // namespace corvane
