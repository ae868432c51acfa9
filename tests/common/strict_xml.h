// A strict, namespace-aware XML parser as the judge of the documents the library writes: xmllint (deps.sh
// installs it), run on copies of the documents. Used only by the tests; the library never calls it.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <unordered_set>
#include <vector>

namespace nisttest {

// A copy of the document in a new temporary file: its path, or "" when none could be made.
inline std::string TemporaryXmlFile(const std::string &document) {
  char path[] = "/tmp/corvane-strict-XXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0) return "";
  size_t done = 0;
  while (done < document.size()) {
    const ssize_t n = write(fd, document.data() + done, document.size() - done);
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  close(fd);
  return path;
}

// "" when xmllint finds every document well formed and namespace-well-formed; else what it reports. xmllint
// reports an undeclared prefix on its error output but exits with 0, so any output counts as a complaint.
inline std::string StrictXmlComplaints(const std::vector<std::string> &documents) {
  if (documents.empty()) return "";
  std::vector<std::string> paths;
  std::string complaints, command = "xmllint --noout --nonet";
  for (const std::string &document : documents) {
    const std::string path = TemporaryXmlFile(document);
    if (path.empty()) {
      complaints = "no temporary file for the strict parser";
      break;
    }
    paths.push_back(path);
    command += " ";
    command += path;
  }
  if (complaints.empty()) {
    command += " 2>&1";
    if (FILE *p = popen(command.c_str(), "r")) {
      char buffer[4096];
      size_t n;
      while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) complaints.append(buffer, n);
      const int status = pclose(p);
      if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        complaints += "\nxmllint exit status " + std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1) +
                      (WIFEXITED(status) && WEXITSTATUS(status) == 127 ? " (not installed: run deps.sh)" : "");
    } else {
      complaints = "the strict parser could not be started";
    }
  }
  for (const std::string &path : paths) unlink(path.c_str());
  return complaints;
}

// One document; a document accepted before is not judged again (tests look at the same one many times).
inline std::string StrictXmlComplaints(const std::string &document) {
  static std::unordered_set<std::string> accepted;
  if (accepted.contains(document)) return "";
  std::string complaints = StrictXmlComplaints(std::vector<std::string>{document});
  if (complaints.empty()) accepted.insert(document);
  return complaints;
}

// xmllint's verdict alone: its exit status on the document (0 when it finds it well formed; an undeclared
// prefix is only reported), or -1 when xmllint cannot be run.
inline int XmllintStatus(const std::string &document) {
  const std::string path = TemporaryXmlFile(document);
  if (path.empty()) return -1;
  const std::string command = "xmllint --noout --nonet " + path + " >/dev/null 2>&1";
  const int status = system(command.c_str());
  unlink(path.c_str());
  if (status == -1 || !WIFEXITED(status) || WEXITSTATUS(status) == 127) return -1;
  return WEXITSTATUS(status);
}

}  // namespace nisttest

// Every document passes the strict parser.
#define EXPECT_STRICT_XML(documents) EXPECT_EQ(nisttest::StrictXmlComplaints(documents), "")
