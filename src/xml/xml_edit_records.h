// Record elements of the held XML document: finding one by IDC, making a new one, and the Type-1 content
// summary that lists them. Shared by the text writers, the binary writers and deletion.
#pragma once

#include <pugixml.hpp>

#include <cstdint>
#include <string>

namespace corvane {

struct XmlWriterType;

// The child of `root` named `recordElement` that the readers reach by `idc` (RecordPlaceByIDC: its IDC text as
// IdcNumber counts it); sets Record_Found.
pugi::xml_node FindRecordElement(pugi::xml_node root, const char *recordElement, int32_t idc);
std::string RecordNotFoundMessage(int recordType, int32_t idc);

// Category code and identification, appended to an empty record element.
void AppendRecordIdentity(pugi::xml_node record, int recordType, int32_t idc);
// A new record element with its identity, appended after every record and listed in the content summary, where
// the document has one;
// the type's binary flag is set so that the next re-read makes its record objects anew.
pugi::xml_node AppendNewRecord(pugi::xml_node root, const XmlWriterType &type, int32_t idc);

// The IDC after every IDC the document holds (its summary's and every record's, of every type), for a new
// record; false after reporting when no IDC is left.
bool NextIdc(int recordType, int32_t &idc);

// The element path insertion: each '/'-separated step goes to the child the readers follow (StepChild: the
// first of its '|'-separated names held, each before its substitute), made under the step's name marked
// with a leading '+' (else its first name) when none is held. The value becomes the last element's text alone
// (SetTextContent), and the parent keeps no other form of the last step: its other names and their substitutes
// are removed, so one element holds the value.
void WriteXMLPath(pugi::xml_node parent, std::string_view value, std::string_view path);
// The same, then the record model read again.
void InsertXMLNode(pugi::xml_node parent, std::string_view value, std::string_view path);

}  // namespace corvane
