// Temporary stand-in for the XML reader until it is merged: text content, and a re-read that keeps only
// what the editor itself relies on (the flags and Last_IDC).
#include "zz_reader_stub.h"

#include <pugixml.hpp>

#include <algorithm>

#include "engine.h"
#include "platform.h"

namespace corvane {

std::string_view ElementText(XmlNode element, std::string &scratch) {
  scratch.clear();
  for (pugi::xml_node n : pugi::xml_node(element.Raw()).children())
    if (n.type() == pugi::node_pcdata || n.type() == pugi::node_cdata) scratch += n.value();
  return scratch;
}

void NISTDecodeXML() {
  NIST.Buffer_Length_XML = 0;
  ClearNIST();
  pugi::xml_node summary = NIST.NIST_XML_Doc ? NIST.NIST_XML_Doc->document_element()
                                                   .child("itl:PackageInformationRecord")
                                                   .child("biom:Transaction")
                                                   .child("biom:TransactionContentSummary")
                                             : pugi::xml_node();
  if (summary) {
    NIST.Last_IDC = -1;
    for (pugi::xml_node s : summary.children("biom:ContentRecordSummary"))
      NIST.Last_IDC = std::max(NIST.Last_IDC, ToInt32Def(s.child("biom:ImageReferenceIdentification")
                                                             .child("nc:IdentificationID").child_value(), 0));
  }
  AllNISTHasChanged(0);
}

}  // namespace corvane
