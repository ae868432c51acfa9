/* Bounded cursor reads, marker classes, comment and segment readers, and fixed-size appends. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "wsq.h"

/* Reads one byte and advances the cursor; returns -39 at the end of the buffer, leaving the cursor
   unchanged. */
int getc_byte(unsigned char *ochar, const unsigned char **cbufptr, const unsigned char *ebufptr) {
  if (*cbufptr >= ebufptr) {
    fprintf(stderr, "ERROR : getc_byte : premature End Of Buffer\n");
    return -39;
  }
  *ochar = **cbufptr;
  (*cbufptr)++;
  return 0;
}

/* Copies ilen bytes and advances past them. A negative length, or fewer than ilen bytes left,
   gives -40 without moving the cursor; an ilen of 0 succeeds without touching ochars. */
int getc_bytes(unsigned char *ochars, int ilen, const unsigned char **cbufptr, const unsigned char *ebufptr) {
  if (ilen < 0 || ebufptr - *cbufptr < (long long)ilen) {
    fprintf(stderr, "ERROR : getc_bytes : premature End Of Buffer\n");
    return -40;
  }
  if (ilen > 0) memcpy(ochars, *cbufptr, (size_t)ilen);
  *cbufptr += ilen;
  return 0;
}

/* Reads big-endian, so bytes 01 F4 give 500. */
int getc_ushort(unsigned short *oshrt, const unsigned char **cbufptr, const unsigned char *ebufptr) {
  unsigned char b[2];
  int ret = getc_bytes(b, 2, cbufptr, ebufptr);
  if (ret) return ret;
  *oshrt = (unsigned short)((b[0] << 8) | b[1]);
  return 0;
}

/* Reads a big-endian 32-bit value, so bytes 00 00 01 00 give 256. */
int getc_uint(unsigned int *oint, const unsigned char **cbufptr, const unsigned char *ebufptr) {
  unsigned char b[4];
  int ret = getc_bytes(b, 4, cbufptr, ebufptr);
  if (ret) return ret;
  *oint = ((unsigned int)b[0] << 24) | ((unsigned int)b[1] << 16) | ((unsigned int)b[2] << 8) | b[3];
  return 0;
}

/* Reads two bytes and checks them against the class named by type: exactly SOI, a table, SOF or
   comment marker, a table, SOB or comment marker, or any 0xFF-prefixed value from SOI to COM. The
   cursor moves past the two bytes even when the check fails, and *omarker is set only on success. */
int getc_marker_wsq(unsigned short *omarker, int type, const unsigned char **cbufptr,
                    const unsigned char *ebufptr) {
  unsigned short marker;
  int ret = getc_ushort(&marker, cbufptr, ebufptr);
  if (ret) return ret;
  switch (type) {
  case SOI_WSQ:
    if (marker != SOI_WSQ) {
      fprintf(stderr, "ERROR : getc_marker_wsq : No SOI marker. {%04X}\n", marker);
      return -88;
    }
    break;
  case TBLS_N_SOF:
    if (marker != DTT_WSQ && marker != DQT_WSQ && marker != DHT_WSQ && marker != SOF_WSQ &&
        marker != COM_WSQ) {
      fprintf(stderr, "ERROR : getc_marker_wsq : No SOF, Table, or comment markers.\n");
      return -89;
    }
    break;
  case TBLS_N_SOB:
    if (marker != DTT_WSQ && marker != DQT_WSQ && marker != DHT_WSQ && marker != SOB_WSQ &&
        marker != COM_WSQ) {
      fprintf(stderr, "ERROR : getc_marker_wsq : No SOB, Table, or comment markers.{%04X}\n", marker);
      return -90;
    }
    break;
  case ANY_WSQ:
    /* High bytes other than 0xFF are rejected first, then codes outside the SOI..COM range, so the
       two cases return -91 and -92 respectively. */
    if ((marker & 0xff00) != 0xff00) {
      fprintf(stderr, "ERROR : getc_marker_wsq : no marker found {%04X}\n", marker);
      return -91;
    }
    if (marker < SOI_WSQ || marker > COM_WSQ) {
      fprintf(stderr, "ERROR : getc_marker_wsq : {%04X} not a valid marker\n", marker);
      return -92;
    }
    break;
  default:
    fprintf(stderr, "ERROR : getc_marker_wsq : Invalid marker -> {%4X}\n", (unsigned)type);
    return -93;
  }
  *omarker = marker;
  return 0;
}

/* Reads a comment segment's length field and text. The length counts its own two bytes, so a
   length of 12 gives 10 text bytes in an 11-byte zeroed buffer, which is therefore always
   NUL-terminated. The caller frees *ocomment. On any failure the cursor returns to the length
   field. */
int getc_comment(unsigned char **ocomment, const unsigned char **cbufptr, const unsigned char *ebufptr) {
  const unsigned char *start = *cbufptr;
  unsigned short hdr_size;
  int ret = getc_ushort(&hdr_size, cbufptr, ebufptr);
  if (ret) return ret;
  if (hdr_size < 2) {
    fprintf(stderr, "ERROR : getc_comment : segment length {%d} below 2\n", hdr_size);
    *cbufptr = start;
    return -2;
  }
  int cs = hdr_size - 2;
  unsigned char *comment = (unsigned char *)calloc((size_t)cs + 1, 1);
  if (comment == NULL) {
    fprintf(stderr, "ERROR : getc_comment : malloc : comment\n");
    *cbufptr = start;
    return -2;
  }
  ret = getc_bytes(comment, cs, cbufptr, ebufptr);
  if (ret) {
    free(comment);
    *cbufptr = start;
    return ret;
  }
  *ocomment = comment;
  return 0;
}

/* Moves past a segment's length field and content without reading the content; on failure the
   cursor is restored. */
int getc_skip_marker_segment(unsigned short marker, const unsigned char **cbufptr,
                             const unsigned char *ebufptr) {
  const unsigned char *start = *cbufptr;
  unsigned short length;
  int ret = getc_ushort(&length, cbufptr, ebufptr);
  if (ret) return ret;
  unsigned short content = (unsigned short)(length - 2);
  /* The strict comparison requires at least one byte beyond the content, so a segment that ends
     exactly at the buffer end is refused. */
  if (ebufptr - *cbufptr <= (long long)content) {
    fprintf(stderr, "ERROR : getc_skip_marker_segment : ");
    fprintf(stderr, "unexpected end of buffer when parsing ");
    fprintf(stderr, "marker %d segment of length %d\n", marker, content);
    *cbufptr = start;
    return -2;
  }
  *cbufptr += content;
  return 0;
}

/* Per-thread switch that silences the overflow messages of putc_byte and putc_bytes; the error
   codes are returned either way. */
__thread int putc_overflow_quiet = 0;

/* Appends one byte at *olen and advances it; returns -32 when the buffer of oalloc bytes is full. */
int putc_byte(unsigned char ichar, unsigned char *odata, int oalloc, int *olen) {
  if (*olen >= oalloc) {
    if (!putc_overflow_quiet)
      fprintf(stderr, "ERROR : putc_byte : buffer overflow : alloc = %d, request = %d\n", oalloc, *olen);
    return -32;
  }
  odata[*olen] = ichar;
  (*olen)++;
  return 0;
}

int putc_bytes(const unsigned char *idata, int ilen, unsigned char *odata, int oalloc, int *olen) {
  /* Summed in long long so that a large *olen plus ilen cannot wrap the int. For example, *olen
     10, ilen 6 and oalloc 15 give a request of 16 and return -33 with nothing written. */
  long long request = (long long)*olen + ilen;
  if (ilen < 0 || request > oalloc) {
    if (!putc_overflow_quiet)
      fprintf(stderr, "ERROR : putc_bytes : buffer overflow : alloc = %d, request = %lld\n", oalloc, request);
    return -33;
  }
  if (ilen > 0) memcpy(odata + *olen, idata, (size_t)ilen);
  *olen += ilen;
  return 0;
}

/* Writes the high byte first, matching getc_ushort. */
int putc_ushort(unsigned short ishort, unsigned char *odata, int oalloc, int *olen) {
  unsigned char b[2] = {(unsigned char)(ishort >> 8), (unsigned char)ishort};
  return putc_bytes(b, 2, odata, oalloc, olen);
}

int putc_uint(unsigned int iint, unsigned char *odata, int oalloc, int *olen) {
  unsigned char b[4] = {(unsigned char)(iint >> 24), (unsigned char)(iint >> 16), (unsigned char)(iint >> 8),
                        (unsigned char)iint};
  return putc_bytes(b, 4, odata, oalloc, olen);
}

/* Writes the marker, a length of cs + 2 (counting the length field itself) and the text, so
   getc_comment reads it back as cs bytes. Sizes above MAX_COMMENT_TEXT give -34 before anything is
   written; a later overflow can leave the marker and length already appended. */
int putc_comment(unsigned short marker, const unsigned char *comment, int cs, unsigned char *odata,
                 int oalloc, int *olen) {
  if (cs < 0 || cs > MAX_COMMENT_TEXT) {
    fprintf(stderr, "ERROR : putc_comment : comment of %d bytes does not fit a segment\n", cs);
    return -34;
  }
  int ret = putc_ushort(marker, odata, oalloc, olen);
  if (ret) return ret;
  ret = putc_ushort((unsigned short)(cs + 2), odata, oalloc, olen);
  if (ret) return ret;
  for (int i = 0; i < cs; i++) {
    ret = putc_byte(comment[i], odata, oalloc, olen);
    if (ret) return ret;
  }
  return 0;
}

/* Reads one Huffman table: an id byte, MAX_HUFFBITS code counts, and as many values as those
   counts add up to. With read_table_len nonzero, the segment length is read first and sets
   *bytes_left; with zero, the count left by an earlier table in the same segment is used, so
   several tables can share one segment. On success the caller owns both arrays. */
int getc_huffman_table(unsigned char *otable_id, unsigned char **ohuffbits, unsigned char **ohuffvalues,
                       int max_huffcounts, const unsigned char **cbufptr, const unsigned char *ebufptr,
                       int read_table_len, int *bytes_left) {
  int ret;
  unsigned short table_len;
  if (read_table_len) {
    ret = getc_ushort(&table_len, cbufptr, ebufptr);
    if (ret) return ret;
    *bytes_left = table_len - 2;
  }
  if (*bytes_left <= 0) {
    fprintf(stderr, "ERROR : getc_huffman_table : ");
    fprintf(stderr, "no huffman table bytes remaining\n");
    return -2;
  }
  unsigned char table_id;
  ret = getc_byte(&table_id, cbufptr, ebufptr);
  if (ret) return ret;
  unsigned char *huffbits = (unsigned char *)calloc(MAX_HUFFBITS, 1);
  if (huffbits == NULL) {
    fprintf(stderr, "ERROR : getc_huffman_table : calloc : huffbits\n");
    return -3;
  }
  int num_hufvals = 0;
  for (int i = 0; i < MAX_HUFFBITS; i++) {
    ret = getc_byte(&huffbits[i], cbufptr, ebufptr);
    if (ret) {
      free(huffbits);
      return ret;
    }
    num_hufvals += huffbits[i];
  }
  /* The total must fit the values array, which has max_huffcounts + 1 bytes and is zero-filled, so
     entries beyond the table read as 0. */
  if (num_hufvals > max_huffcounts + 1) {
    fprintf(stderr, "ERROR : getc_huffman_table : ");
    fprintf(stderr, "num_hufvals (%d) is larger ", num_hufvals);
    fprintf(stderr, "than MAX_HUFFCOUNTS (%d)\n", max_huffcounts + 1);
    free(huffbits);
    return -4;
  }
  unsigned char *huffvalues = (unsigned char *)calloc((size_t)max_huffcounts + 1, 1);
  if (huffvalues == NULL) {
    fprintf(stderr, "ERROR : getc_huffman_table : calloc : huffvalues\n");
    free(huffbits);
    return -5;
  }
  ret = getc_bytes(huffvalues, num_hufvals, cbufptr, ebufptr);
  if (ret) {
    free(huffbits);
    free(huffvalues);
    return ret;
  }
  *bytes_left -= 1 + MAX_HUFFBITS + num_hufvals;
  *otable_id = table_id;
  *ohuffbits = huffbits;
  *ohuffvalues = huffvalues;
  return 0;
}

/* Writes a table segment in the layout getc_huffman_table reads. The length 3 + MAX_HUFFBITS +
   values covers the two-byte length field, the id byte, the counts and the values. */
int putc_huffman_table(unsigned short marker, unsigned char table_id, const unsigned char *huffbits,
                       const unsigned char *huffvalues, unsigned char *outbuf, int outalloc, int *outlen) {
  int num_hufvals = 0;
  for (int i = 0; i < MAX_HUFFBITS; i++) num_hufvals += huffbits[i];
  int ret = putc_ushort(marker, outbuf, outalloc, outlen);
  if (ret) return ret;
  ret = putc_ushort((unsigned short)(3 + MAX_HUFFBITS + num_hufvals), outbuf, outalloc, outlen);
  if (ret) return ret;
  ret = putc_byte(table_id, outbuf, outalloc, outlen);
  if (ret) return ret;
  ret = putc_bytes(huffbits, MAX_HUFFBITS, outbuf, outalloc, outlen);
  if (ret) return ret;
  return putc_bytes(huffvalues, num_hufvals, outbuf, outalloc, outlen);
}
