/*
 * Runs the smoke check compiled as C, proving the header links from C.
 */
#include <gtest/gtest.h>

// Needs C linkage, since its definition is compiled as C.
extern "C" int corvane_c_header_smoke(void);

TEST(CInterface, HeaderIsUsableFromC) { EXPECT_EQ(corvane_c_header_smoke(), 1); }
