// Type-98 field table: every path starts at the record element.
#include "xml_edit_tables.h"

namespace corvane {

namespace {

// And marks the five items of field 900, each chosen by field 900 together with its upper-case
// mnemonic; every other row is a whole field.
constexpr XmlTest And = XmlTest::And, Or = XmlTest::Or;

// The five field-900 rows share the biom:AssuranceLogEntry step, and the table has no whole-field
// row for field 900. Fields 3 and 993 both point into biom:AssuranceOrganization.
constexpr XmlFieldRow kType98Rows[] = {
    {3, Or, "DFO", nullptr, "biom:AssuranceFormatOwnerIdentification/nc:IdentificationID"},
    {4, Or, "SRC", nullptr, "biom:AssuranceOrganization/nc:OrganizationIdentification/nc:IdentificationID"},
    {5, Or, "DFT", nullptr, "biom:AssuranceFormatIdentification/nc:IdentificationID"},
    {6, Or, "DCD", nullptr, "biom:AssuranceDateTime/nc:DateTime"},
    {900, And, "ALF_EVT", nullptr, "biom:AssuranceLogEntry/biom:AssuranceLogEventCode"},
    {900, And, "ALF_EVR", nullptr, "biom:AssuranceLogEntry/biom:AssuranceLogEventReasonText"},
    {900, And, "ALF_IID", nullptr, "biom:AssuranceLogEntry/biom:AssuranceLogEventLocationText"},
    {900, And, "ALF_AGT", nullptr, "biom:AssuranceLogEntry/biom:AssuranceLogAgentText"},
    {900, And, "ALF_OLD", nullptr, "biom:AssuranceLogEntry/biom:AssuranceLogEventOriginalValueText"},
    {901, Or, "ARN", nullptr, "biom:AssuranceAuditRevisionIdentification/nc:IdentificationID"},
    {993, Or, "SAN", nullptr, "biom:AssuranceOrganization/nc:OrganizationName"},
};

}  // namespace

// Returns a view of the static table, valid for the whole run.
std::span<const XmlFieldRow> XmlFieldRows98() { return kType98Rows; }

}  // namespace corvane
