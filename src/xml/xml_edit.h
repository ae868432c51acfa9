// The XML editor: new transactions, text fields, binary data and record deletion in the 2011 XML encoding,
// and the document as bytes. The exported editing operations hand over to these in the XML encoding mode.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace corvane {

// A document with a document element is held; otherwise reports the not-loaded message.
bool XmlTransactionLoaded();

// XML 1.0 carries tab, line feed, carriage return and every other character from U+0020 on, except the
// surrogates and U+FFFE and U+FFFF; the text must be well-formed UTF-8.
bool XmlCanHold(std::string_view text);

// A new transaction: the package skeleton with its Type-1 record. 1, or 0 after a reported failure.
int32_t CreateNewNISTFileXML();

// The held document serialised (made again only after a change): Buffer_Length_XML bytes of Buffer_XML;
// nullptr after a reported failure.
const uint8_t *XmlTransactionBytes();

// The text-field dispatcher and the per-type writer behind it.
int32_t InsertRecordTxtFieldXML(int32_t recordType, int32_t idc, int32_t fieldNumber, const char *item,
                                const char *value);
int32_t WriteXmlTextField(int recordType, int32_t idc, int32_t fieldNumber, const char *item, const char *value);
int32_t InsertRecord1TxtFieldXML(int32_t fieldNumber, const char *item, const char *value);

// The binary writer of a record type, once width and height are settled; Types 3 to 8 store the code,
// the others the name.
int32_t WriteXmlBinaryRecord(int recordType, int32_t idc, const uint8_t *data, int32_t size,
                             const char *compressionName, int32_t compressionCode, int32_t width, int32_t height);

// Removes a record element, and its content-summary entry where the summary lists it.
int32_t DeleteRecordXML(int32_t recordType, int32_t idc);

// The writers by name.
#define CORVANE_XML_TEXT_WRITER(N)                                                                             \
  inline int32_t InsertRecord##N##TxtFieldXML(int32_t idc, int32_t fieldNumber, const char *item,             \
                                              const char *value) {                                            \
    return WriteXmlTextField(N, idc, fieldNumber, item, value);                                               \
  }
#define CORVANE_XML_CODED_WRITERS(N)                                                                           \
  CORVANE_XML_TEXT_WRITER(N)                                                                                   \
  inline int32_t InsertType##N##RecordBinaryFieldFromMemoryXML(int32_t idc, const uint8_t *data, int32_t size, \
                                                               int32_t code, int32_t width, int32_t height) {  \
    return WriteXmlBinaryRecord(N, idc, data, size, nullptr, code, width, height);                             \
  }
#define CORVANE_XML_NAMED_WRITERS(N)                                                                           \
  CORVANE_XML_TEXT_WRITER(N)                                                                                   \
  inline int32_t InsertType##N##RecordBinaryFieldFromMemoryXML(int32_t idc, const uint8_t *data, int32_t size, \
                                                               const char *name, int32_t width,                \
                                                               int32_t height) {                               \
    return WriteXmlBinaryRecord(N, idc, data, size, name, 0, width, height);                                   \
  }
CORVANE_XML_TEXT_WRITER(2)
CORVANE_XML_CODED_WRITERS(3)
CORVANE_XML_CODED_WRITERS(4)
CORVANE_XML_CODED_WRITERS(5)
CORVANE_XML_CODED_WRITERS(6)
CORVANE_XML_CODED_WRITERS(7)
CORVANE_XML_CODED_WRITERS(8)
CORVANE_XML_NAMED_WRITERS(9)
CORVANE_XML_NAMED_WRITERS(10)
CORVANE_XML_NAMED_WRITERS(11)
CORVANE_XML_NAMED_WRITERS(12)
CORVANE_XML_NAMED_WRITERS(13)
CORVANE_XML_NAMED_WRITERS(14)
CORVANE_XML_NAMED_WRITERS(15)
CORVANE_XML_NAMED_WRITERS(16)
CORVANE_XML_NAMED_WRITERS(17)
CORVANE_XML_NAMED_WRITERS(18)
CORVANE_XML_NAMED_WRITERS(19)
CORVANE_XML_NAMED_WRITERS(20)
CORVANE_XML_NAMED_WRITERS(21)
CORVANE_XML_NAMED_WRITERS(22)
CORVANE_XML_NAMED_WRITERS(98)
CORVANE_XML_NAMED_WRITERS(99)
#undef CORVANE_XML_NAMED_WRITERS
#undef CORVANE_XML_CODED_WRITERS
#undef CORVANE_XML_TEXT_WRITER

}  // namespace corvane
