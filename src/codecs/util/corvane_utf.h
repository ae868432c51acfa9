/* UTF-8 and UTF-16 converters. Each converter either measures (null destination: returns the size the
 * output needs) or converts into a bounded buffer; invalid input becomes U+FFFD. Lengths count bytes
 * (UTF-8) or 16-bit units (UTF-16); no terminating zero is added unless the source holds one. */
#ifndef CORVANE_UTF_H
#define CORVANE_UTF_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

size_t utf16_to_utf8(const uint16_t *source, size_t source_length, char *destination, size_t destination_size);
size_t utf8_to_utf16(const unsigned char *source, size_t source_length, uint16_t *destination,
                     size_t destination_size);

uint32_t decode_utf16(const uint16_t *source, size_t length, size_t *index);
uint32_t decode_utf8(const unsigned char *source, size_t length, size_t *index);
size_t calculate_utf8_len(uint32_t code_point);
size_t calculate_utf16_len(uint32_t code_point);
size_t encode_utf8(uint32_t code_point, char *destination, size_t size, size_t position);
size_t encode_utf16(uint32_t code_point, uint16_t *destination, size_t size, size_t index);

#ifdef __cplusplus
}
#endif

#endif
