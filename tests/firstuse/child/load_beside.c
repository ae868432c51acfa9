// A host that has loaded a library of its own through dlopen (one with a large thread-local block, which it never
// uses), then loads this library the same way, under an address-space limit where one is given, and prints what
// that load did:
//
//   load_beside HOST_LIBRARY LIBRARY LIMIT_MIB
//
// LIMIT_MIB: the address space the process may grow by from the moment before the load (0: no limit). Output:
//   loaded <rise of resident memory over the load, KiB>   or   refused <the loader's message>
//   block <object's file name> <1 when the calling thread's block of it is made, else 0>   (each object that has one)
//   call <CreateNewNISTFile's answer> <last error>   (once loaded)
// Exit status 0 once everything is printed; anything else means the process was ended.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <link.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>

// A "Vm...:" figure of this process, in KiB (-1 when it cannot be read). Reads without allocating.
static long long Status(const char *key) {
  static char text[8192];
  FILE *f = fopen("/proc/self/status", "r");
  if (!f) return -1;
  const size_t n = fread(text, 1, sizeof text - 1, f);
  fclose(f);
  text[n] = '\0';
  const char *at = strstr(text, key);
  return at ? atoll(at + strlen(key)) : -1;
}

static int PrintBlock(struct dl_phdr_info *info, size_t size, void *data) {
  (void)size;
  (void)data;
  if (info->dlpi_tls_modid == 0 || !info->dlpi_name || !*info->dlpi_name) return 0;
  const char *slash = strrchr(info->dlpi_name, '/');
  printf("block %s %d\n", slash ? slash + 1 : info->dlpi_name, info->dlpi_tls_data != NULL);
  return 0;
}

int main(int argc, char **argv) {
  if (argc < 4) {
    fprintf(stderr, "usage: load_beside HOST_LIBRARY LIBRARY LIMIT_MIB\n");
    return 2;
  }
  if (!dlopen(argv[1], RTLD_NOW | RTLD_LOCAL)) {
    fprintf(stderr, "%s\n", dlerror());
    return 2;
  }
  const long long limit = atoll(argv[3]);
  static char line[512];
  const long long before = Status("VmRSS:");
  if (limit > 0) {
    const long long size = Status("VmSize:");
    const struct rlimit r = {(rlim_t)(size + limit * 1024) * 1024, (rlim_t)(size + limit * 1024) * 1024};
    if (size <= 0 || setrlimit(RLIMIT_AS, &r) != 0) return 2;
  }
  void *library = dlopen(argv[2], RTLD_NOW | RTLD_LOCAL);
  if (!library) {
    const char *message = dlerror();
    snprintf(line, sizeof line, "refused %s", message ? message : "(nil)");
  } else {
    snprintf(line, sizeof line, "loaded %lld", Status("VmRSS:") - before);
  }
  puts(line);
  dl_iterate_phdr(PrintBlock, NULL);
  if (library) {
    int32_t (*createNew)(void) = (int32_t(*)(void))dlsym(library, "CreateNewNISTFile");
    const char *(*lastError)(void) = (const char *(*)(void))dlsym(library, "ReadCorvaneLastErrorMessage");
    if (!createNew || !lastError) return 2;
    const int32_t answer = createNew();
    const char *message = lastError();
    printf("call %d %s\n", (int)answer, message ? message : "(nil)");
  }
  fflush(stdout);
  return 0;
}
