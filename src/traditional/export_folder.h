// The loaded transaction written out as a folder of plain files: one text file per record and one data
// file per record with a binary field.
#pragma once

#include <string>

namespace corvane {

// Writes into `folderName` (created with its missing parents): "type1.txt", "type<N>_<IDC>.txt" with each
// record's exported text, and "type<N>_<IDC><ext>" with each binary field, the extension chosen by the
// record's compression. Existing regular files are replaced; a symbolic link or other non-regular entry
// under one of these names is never written through. Every failure is reported and the export goes on.
void ExportAndSaveNISTFile(const std::string &folderName);

}  // namespace corvane
