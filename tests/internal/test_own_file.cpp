#include <gtest/gtest.h>

#include <exception>

#include "own_file.h"

TEST(OwnFile, NamesTheImageThatHoldsTheLibraryCode) {
  const std::string name = corvane::GetSharedLibraryFileName();
  EXPECT_EQ(name, "test_internal");  // linked statically into this test
  const std::string path = corvane::GetSharedLibraryFullPath();
  ASSERT_FALSE(path.empty());
  EXPECT_EQ(path.front(), '/');
  EXPECT_NE(path.find(name), std::string::npos);
  // Another image: the C++ run-time library.
  EXPECT_EQ(corvane::GetSharedLibraryFileName2(reinterpret_cast<const void *>(&std::set_terminate)).find("libstdc++"), 0u);
}
