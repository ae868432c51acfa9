// Binary writers of the XML encoding: the data as base64 text in an image element of the form its type gives,
// in a new record or in an existing one that keeps everything else it holds.
#include <climits>
#include <new>
#include <string>
#include <vector>

#include "base64_encode.h"
#include "engine.h"
#include "platform.h"
#include "writers.h"
#include "xml_edit.h"
#include "xml_dom.h"
#include "xml_edit_records.h"
#include "xml_edit_tables.h"
#include "xml_image_element.h"
#include "xml_reader.h"
#include "xml_write_dom.h"

namespace corvane {

namespace {

struct BinaryWrite {
  const uint8_t *data;
  int32_t size;
  const char *name;
  int32_t code, width, height;
};

void AppendLineLengths(pugi::xml_node image, const BinaryWrite &w) {
  AppendTextElement(image, "biom:ImageHorizontalLineLengthPixelQuantity", IntToStr(w.width));
  AppendTextElement(image, "biom:ImageVerticalLineLengthPixelQuantity", IntToStr(w.height));
}

void AppendBase64(pugi::xml_node image, const BinaryWrite &w) {
  AppendTextElement(image, "nc:BinaryBase64Object",
                    EncodeByteArrayToBase64String(w.data, static_cast<size_t>(w.size)));
}

void AppendImage(pugi::xml_node record, const XmlWriterType &type, const BinaryWrite &w) {
  const bool hasData = w.data && w.size > 0;
  if (type.form == XmlImageForm::None) return;
  if (type.form == XmlImageForm::Signature) {
    // By the signature representation code: image data (0, 1), a vector representation (2), or nothing.
    if (w.code == 2 || ((w.code == 0 || w.code == 1) && hasData)) {
      const pugi::xml_node image = AppendElement(record, type.imageElement);
      if (w.code == 2)
        AppendTextElement(image, "biom:SignatureImageVectorRepresentation", "");
      else
        AppendBase64(image, w);
      AppendLineLengths(image, w);
      AppendTextElement(image, "biom:SignatureRepresentationCode", IntToStr(w.code));
    }
    return;
  }
  if (!hasData) return;
  const pugi::xml_node image = *type.imageElement ? AppendElement(record, type.imageElement) : record;
  AppendBase64(image, w);
  switch (type.form) {
    case XmlImageForm::Fingerprint:
      AppendTextElement(image, "biom:FingerprintImageImpressionCaptureCategoryCode", "0");
      AppendTextElement(AppendElement(image, "biom:FingerprintImagePosition"), "biom:FingerPositionCode", "0");
      AppendTextElement(AppendElement(image, "biom:ImageCaptureDetail"), "biom:CaptureResolutionCode", "0");
      AppendLineLengths(image, w);
      AppendTextElement(image, "biom:ImageCompressionAlgorithmCode", IntToStr(w.code));
      break;
    case XmlImageForm::Coded:
      AppendLineLengths(image, w);
      AppendTextElement(image, "biom:ImageCompressionAlgorithmCode", IntToStr(w.code));
      break;
    case XmlImageForm::Full:
      AppendLineLengths(image, w);
      AppendTextElement(image, "biom:ImageCompressionAlgorithmText", w.name ? w.name : "");
      break;
    default: break;
  }
}

// The first child element `name` of `parent`, made when it holds none (as its first child when `first`, else
// its last), given `value` as its one text node.
void SetChildText(pugi::xml_node parent, const char *name, std::string_view value, bool first = false) {
  pugi::xml_node e = parent.child(name);
  if (!e) {
    e = first ? parent.prepend_child(pugi::node_element) : parent.append_child(pugi::node_element);
    if (!e || !e.set_name(name)) throw std::bad_alloc();
  }
  SetTextContent(e, value);
}

// One walk over the children: a lookup from the first child after each removal would pass the others again.
void RemoveChildElements(pugi::xml_node parent, const char *name) {
  for (pugi::xml_node e = parent.child(name); e;) {
    const pugi::xml_node next = e.next_sibling(name);
    RemoveNode(parent, e);
    e = next;
  }
}

// The element of an existing record that holds its image, as its reader finds it (a deprecated substitute
// such as itl:FingerprintImage included); the record itself for a type whose data lies there; none when it
// holds none.
pugi::xml_node HeldImageElement(pugi::xml_node record, const XmlWriterType &type) {
  if (!*type.imageElement) return record;
  return pugi::xml_node(XmlImageElement(type.type, XmlNode(record.internal_object()), type.imageElement).Raw());
}

// New data for an existing record: the data and the elements the writer builds from the call (line lengths and
// compression) replaced where the image element holds them and added where it does not; everything else the
// record holds stays where it is. A record without an image element gets the one a new record gets.
void ReplaceImage(pugi::xml_node record, const XmlWriterType &type, const BinaryWrite &w) {
  const pugi::xml_node image = HeldImageElement(record, type);
  if (!image) {
    AppendImage(record, type, w);
    return;
  }
  const bool first = image != record;  // the data leads its image element
  if (type.form == XmlImageForm::Signature && w.code == 2) {
    RemoveChildElements(image, "nc:BinaryBase64Object");
    SetChildText(image, "biom:SignatureImageVectorRepresentation", "", first);
  } else {
    const std::string base64 = EncodeByteArrayToBase64String(w.data, static_cast<size_t>(w.size));
    if (type.form == XmlImageForm::Signature) RemoveChildElements(image, "biom:SignatureImageVectorRepresentation");
    SetChildText(image, "nc:BinaryBase64Object", base64, first);
  }
  if (type.form == XmlImageForm::DataOnly || type.form == XmlImageForm::None) return;
  SetChildText(image, "biom:ImageHorizontalLineLengthPixelQuantity", IntToStr(w.width));
  SetChildText(image, "biom:ImageVerticalLineLengthPixelQuantity", IntToStr(w.height));
  switch (type.form) {
    case XmlImageForm::Full:
      SetChildText(image, "biom:ImageCompressionAlgorithmText", w.name ? w.name : "");
      break;
    case XmlImageForm::Signature:
      SetChildText(image, "biom:SignatureRepresentationCode", IntToStr(w.code));
      break;
    default:
      SetChildText(image, "biom:ImageCompressionAlgorithmCode", IntToStr(w.code));
      break;
  }
}

}  // namespace

int32_t WriteXmlBinaryRecord(int recordType, int32_t idc, const uint8_t *data, int32_t size,
                             const char *compressionName, int32_t compressionCode, int32_t width, int32_t height) {
  const ReleaseWatch watch;  // over the reparse and the re-read: it ends once the old records' payloads went
  const XmlWriterType *type = XmlWriterTypeOf(recordType);
  const pugi::xml_node root = XmlRoot();
  if (!type || !root) return 0;
  const ChangeMark mark(NIST.Type(recordType).Binary_Has_Changed);
  // A compression name that is written is refused, document unchanged, when XML cannot carry it.
  if (type->form == XmlImageForm::Full && data && size > 0 && !XmlCanHold(compressionName ? compressionName : "")) {
    const std::string n = IntToStr(recordType);
    NISTErrorHandler("Error: Type-" + n + " record compression name contains characters that XML cannot hold.\nUnable to Insert Type" +
                     n + " Record");
    return 0;
  }
  const BinaryWrite w{data, size, compressionName, compressionCode, width, height};
  pugi::xml_node record;
  int32_t result = idc;
  if (idc != -1) {  // any other IDC names a record, negative ones too ("-3" reads as -3)
    record = FindRecordElement(root, type->recordElement, idc);
    if (!record) {
      NISTErrorHandler(RecordNotFoundMessage(recordType, idc));
      return -1;
    }
    if (RefusedAsNoImageData(recordType, idc, data, size)) return 0;
    ReplaceImage(record, *type, w);
  } else {
    if (!NextIdc(recordType, result)) return 0;
    record = AppendNewRecord(root, *type, result);
    AppendImage(record, *type, w);
  }
  NIST.TYPE_RECORD_NODE[static_cast<size_t>(TypeSlot(recordType))] = record.internal_object();
  ReparseAfterLargeRemovals();
  ReReadXml();
  return result;
}

int32_t DeleteRecordXML(int32_t recordType, int32_t idc) {
  if (!XmlTransactionLoaded()) return 0;
  const ReleaseWatch watch;  // over the reparse and the re-read: it ends once the old records' payloads went
  NIST.NIST_Last_Error_Message = "OK. No error";
  NIST.Record_Found = 0;
  // Nothing changes without its reason in the last error, as in the traditional encoding.
  if (recordType == 1) {
    NISTErrorHandler("Error: the Type-1 record cannot be deleted.");
    return 0;
  }
  const XmlWriterType *type = XmlWriterTypeOf(recordType);
  pugi::xml_node root = XmlRoot();
  if (!type || !root.child(type->recordElement)) {
    NISTErrorHandler(RecordTypeNotFoundMessage(recordType));
    return 0;
  }
  const pugi::xml_node record = FindRecordElement(root, type->recordElement, idc);
  if (!record) {
    NISTErrorHandler(RecordNotFoundMessage(recordType, idc));
    return -1;
  }
  // The record's summary entry, whatever IDC it gives and wherever it stands in the summary.
  const XmlNode entry =
      SummaryEntryOfRecord(XmlNode(root.internal_object()), recordType, RecordPlaceByIDC(recordType, idc));
  RemoveNode(root, record);
  // The summary loses the record's entry and its quantity one where it lists the record; the record is gone
  // either way.
  if (entry) {
    pugi::xml_node summary = pugi::xml_node(entry.Raw()).parent();
    if (const pugi::xml_node quantity = summary.child("biom:ContentRecordQuantity"))
      SetTextContent(quantity, IntToStr(int64_t{NodeInt(quantity, 0)} - 1));
    RemoveNode(summary, pugi::xml_node(entry.Raw()));
  }
  NIST.Record_Found = 1;
  NIST.Type(recordType).Binary_Has_Changed = 1;
  ReparseAfterLargeRemovals();
  ReReadXml();
  return 1;
}

}  // namespace corvane
