// Counts the bytes held through operator new, and can make one chosen allocation fail.
#pragma once

#include <cstddef>
#include <cstdint>

namespace allochook {

// Bytes currently held through operator new in this process, and pugixml's memory (counted, never failed).
int64_t LiveBytes();
// The most LiveBytes has been since the last ResetPeak.
int64_t PeakBytes();
void ResetPeak();
// The allocation after `n` more succeed throws std::bad_alloc; the hook then disarms itself.
void FailAfter(int64_t n);
void Disarm();
// True once the armed failure has been thrown.
bool Fired();
// The same for pugixml's allocations alone: the one after `n` more succeed returns no memory.
void FailPugiAfter(int64_t n);
bool PugiFired();

}  // namespace allochook
