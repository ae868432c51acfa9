// Runs a part of a test in a child process under other user and group ids, for checks that the superuser's
// rights would pass.
#pragma once

#include <grp.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "corvane.h"

namespace nisttest {

// Exit status 3 of RunAs: the ids could not be taken.
constexpr int kCannotChangeUser = 3;

// Runs `body` in a child process as user `uid` with group `gid` and the supplementary groups `groups`; the
// child's exit status is what `body` returns, kCannotChangeUser when the ids could not be taken, -1 when
// the child did not end normally.
inline int RunAs(uid_t uid, gid_t gid, const std::vector<gid_t> &groups, const std::function<int()> &body) {
  const pid_t child = fork();
  if (child == 0) {
    if (setgroups(groups.size(), groups.data()) != 0 || setgid(gid) != 0 || setuid(uid) != 0) _exit(kCannotChangeUser);
    _exit(body());
  }
  int status = -1;
  if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// As a body for RunAs: 0 when writing the held transaction to `path` is refused with `message`; otherwise 1,
// with what the write answered on standard error.
inline int WriteRefusedWith(const std::string &path, const std::string &message) {
  const int32_t result = WriteNISTToFile(path.c_str());
  const std::string last = ReadCorvaneLastErrorMessage();
  if (result == 0 && last == message) return 0;
  std::fprintf(stderr, "WriteNISTToFile answered %d, last error \"%s\"\n", result, last.c_str());
  return 1;
}

}  // namespace nisttest
