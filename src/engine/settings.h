/*
 * Declares the run-time switch setters, each returning 1, and the reader of the last error
 * message.
 */
#pragma once

#include <cstdint>

namespace corvane {

int32_t SetAnsiNistItlVersion(int32_t year, int32_t mode);
int32_t SetCorvaneErrorReportMode(int32_t mode);
const char *ReadCorvaneLastErrorMessage();
int32_t SetCorvaneTryToDecodeBinaryField(int32_t value);

}  // namespace corvane
