// Runs a shell command in a process of its own and gives what it printed and how it ended.
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace testcmd {

struct Outcome {
  int status = -1;  // the exit status, or 128 + the signal that ended the process
  std::string output;
};

// `command` runs under sh with its standard error joined to its output.
inline Outcome Run(const std::string &command) {
  Outcome o;
  FILE *p = popen((command + " 2>&1").c_str(), "r");
  if (!p) return o;
  char buffer[512];
  while (size_t n = std::fread(buffer, 1, sizeof buffer, p)) o.output.append(buffer, n);
  const int status = pclose(p);
  o.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return o;
}

}  // namespace testcmd
