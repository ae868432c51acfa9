// Fuzzes the WSQ decoders: the full decode, the header-only read, the size read for measuring, the
// coefficient-domain crop and the NISTCOM reader.
// Run with -close_fd_mask=2 to keep the decoders' error lines out of the log.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "wsq.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > (1u << 20)) return 0;
  const int len = (int)size;
  int w = 0, h = 0, ppi = 0;
  char *comment = nullptr;
  // Frames above a few million pixels only cost memory and time; the decoder's own cap is tested elsewhere.
  if (Fast_WSQ_decode_stream(data, len, &w, &h, &ppi, &comment) == 1 && (long long)w * h > (4LL << 20)) {
    std::free(comment);
    return 0;
  }
  unsigned char *pixels = nullptr;
  int d, lossy, enc, sw;
  if (wsq_decode_mem(&pixels, &w, &h, &d, &ppi, &lossy, &enc, &sw, data, len) == 0) {
    std::free(pixels);
    // A stream that decodes is measured, at the decoded size.
    int rw = 0, rh = 0;
    if (wsq_read_size(data, len, &rw, &rh) != 0 || rw != w || rh != h) std::abort();
  }
  // Coefficient-domain crop of the lower right part, the box corner taken from the last byte.
  int *qdata = nullptr, hgt_pos = 0, hdr_len = 0, cw = 0, ch = 0, olen = 0;
  unsigned char *cropped = nullptr;
  const int corner = size > 0 ? 32 * (data[size - 1] & 3) : 0;
  if (wsq_cropcoeff_mem(&cropped, &olen, &cw, &ch, corner, corner, 1 << 16, 1 << 16, &w, &h, data, len, &qdata,
                        &hgt_pos, &hdr_len) == 0 &&
      cropped != nullptr) {
    if (wsq_decode_mem(&pixels, &w, &h, &d, &ppi, &lossy, &enc, &sw, cropped, olen) == 0) std::free(pixels);
    std::free(cropped);
  }
  std::free(qdata);
  NISTCOM *nc = nullptr;
  if (getc_nistcom_wsq(&nc, data, len) == 0) freefet(nc);
  std::free(comment);
  return 0;
}
