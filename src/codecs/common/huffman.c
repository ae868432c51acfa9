/* Huffman table construction of ISO/IEC 10918-1 Annex K over any number of categories, shared by the
 * WSQ encoder and the lossless JPEG table builder. */
#include <string.h>

#include "wsq.h"

void find_huff_sizes(int *codesize, long long *freq, int ncat) {
  int others[HUFF_MAX_CATEGORIES + 1];
  const int n = ncat + 1;
  /* freq and codesize hold ncat + 1 entries, the last for the reserved point, which the caller
     sets. The merges fold all frequencies into one entry, so the caller's counts are consumed. */
  for (int i = 0; i < n; i++) {
    codesize[i] = 0;
    others[i] = -1;
  }
  for (;;) {
    /* The two least frequent, each the highest-numbered among equal frequencies. */
    int v1 = -1, v2 = -1;
    for (int i = 0; i < n; i++)
      if (freq[i] > 0 && (v1 < 0 || freq[i] <= freq[v1])) v1 = i;
    for (int i = 0; i < n; i++)
      if (i != v1 && freq[i] > 0 && (v2 < 0 || freq[i] <= freq[v2])) v2 = i;
    if (v2 < 0) break;
    freq[v1] += freq[v2];
    freq[v2] = 0;
    codesize[v1]++;
    while (others[v1] != -1) {
      v1 = others[v1];
      codesize[v1]++;
    }
    others[v1] = v2;
    codesize[v2]++;
    while (others[v2] != -1) {
      v2 = others[v2];
      codesize[v2]++;
    }
  }
}

int find_num_huff_sizes(int *bits, int *adjust, const int *codesize, int ncat) {
  int maxsize = 0;
  memset(bits, 0, (HUFF_MAX_CODE_SIZE + 1) * sizeof(int));
  *adjust = 0;
  /* Only the ncat real categories are counted into bits, which is indexed by length. The returned
     maximum is not used by gen_huffman_table. */
  for (int i = 0; i < ncat; i++)
    if (codesize[i] > 0) {
      bits[codesize[i]]++;
      if (codesize[i] > MAX_HUFFBITS) *adjust = 1;
      if (codesize[i] > maxsize) maxsize = codesize[i];
    }
  return maxsize;
}

void sort_huffbits(int *bits, const int *codesize, int ncat) {
  /* The reserved code point takes part in the folding and is the code dropped at the end. */
  int maxsize = codesize[ncat];
  bits[codesize[ncat]]++;
  for (int i = HUFF_MAX_CODE_SIZE; i > 0; i--)
    if (bits[i] > 0) {
      if (i > maxsize) maxsize = i;
      break;
    }
  /* Each fold keeps the code complete. A length is left as it is once no shorter code remains to
     split. */
  for (int i = maxsize; i > MAX_HUFFBITS; i--) {
    while (bits[i] > 0) {
      int j = i - 2;
      while (j > 0 && bits[j] == 0) j--;
      if (j <= 0) break;
      bits[i] -= 2;
      bits[i - 1]++;
      bits[j + 1] += 2;
      bits[j]--;
    }
  }
  /* Dropping the last code of the longest length within MAX_HUFFBITS frees the place the reserved
     point took in the folding. */
  int i = MAX_HUFFBITS;
  while (i > 0 && bits[i] == 0) i--;
  if (i > 0) bits[i]--;
}

int sort_code_sizes(unsigned char *values, const int *codesize, int ncat) {
  int n = 0;
  for (int s = 1; s <= HUFF_MAX_CODE_SIZE; s++)
    for (int c = 0; c < ncat; c++)
      if (codesize[c] == s) values[n++] = (unsigned char)c;
  return n;
}

void build_huffcode_table(HUFFCODE *table, const unsigned char *huffbits, const unsigned char *values,
                          int nvalues, int ncat) {
  memset(table, 0, (size_t)ncat * sizeof(HUFFCODE));
  unsigned int code = 0;
  int k = 0;
  for (int l = 1; l <= MAX_HUFFBITS; l++) {
    for (int n = 0; n < huffbits[l - 1] && k < nvalues; n++, k++) {
      /* A value of ncat or more is not stored but still uses a code, so later codes keep their
         canonical positions. Because of the memset, uncoded categories have size 0. */
      if (values[k] < ncat) {
        table[values[k]].size = (unsigned char)l;
        table[values[k]].code = code;
      }
      code++;
    }
    code <<= 1;
  }
}

int gen_huffman_table(HUFFCODE *table, unsigned char *huffbits, unsigned char *huffvalues, long long *freq,
                      int ncat) {
  /* Returns the number of coded categories, or -2 for ncat outside 1..HUFF_MAX_CATEGORIES. Without
     adjustment the reserved point is never counted, so its code is simply not assigned. */
  if (ncat < 1 || ncat > HUFF_MAX_CATEGORIES) return -2;
  int codesize[HUFF_MAX_CATEGORIES + 1], bits[HUFF_MAX_CODE_SIZE + 1], adjust;
  find_huff_sizes(codesize, freq, ncat);
  find_num_huff_sizes(bits, &adjust, codesize, ncat);
  if (adjust) sort_huffbits(bits, codesize, ncat);
  for (int i = 0; i < MAX_HUFFBITS; i++) huffbits[i] = (unsigned char)bits[i + 1];
  int nvalues = sort_code_sizes(huffvalues, codesize, ncat);
  build_huffcode_table(table, huffbits, huffvalues, nvalues, ncat);
  return nvalues;
}
