// Engine state that the C interface does not show.
#include <gtest/gtest.h>

#include "common/nist_builder.h"
#include "corvane.h"
#include "engine.h"

using namespace nisttest;

TEST(EngineState, ProbeSwitchIsOffFromStartUntilTheFirstClear) {
  if (corvane::NIST.NIST_Initialized) GTEST_SKIP() << "needs a process of its own (run through ctest)";
  SetCorvaneErrorReportMode(0);
  EXPECT_EQ(corvane::NIST.Corvane_Try_To_Decode_Binary_Field, 0);
  SetCorvaneTryToDecodeBinaryField(0);
  const std::string t = Transaction({{2, "0", Type2("0")}});
  ASSERT_EQ(ReadNISTFromMemory(reinterpret_cast<const uint8_t *>(t.data()), static_cast<int32_t>(t.size())), 1);
  EXPECT_EQ(corvane::NIST.Corvane_Try_To_Decode_Binary_Field, 1);  // every clear switches it back on
  for (const auto &type : corvane::NIST.Types) {
    EXPECT_EQ(type.Binary_Has_Changed, 0);  // a completed decode clears every change flag
    EXPECT_EQ(type.Txt_Has_Changed, 0);
  }
}

TEST(EngineState, TextOnlyRedecodeKeepsTheRecordObjects) {
  SetCorvaneErrorReportMode(0);
  const std::string t = Transaction({{14, "1", TaggedRecord(14, {{2, "1"}, {5, "old"}})}});
  ASSERT_EQ(ReadNISTFromMemory(reinterpret_cast<const uint8_t *>(t.data()), static_cast<int32_t>(t.size())), 1);
  const corvane::NistRecord *before = corvane::NIST.Type(14).List.at(0).get();
  const corvane::Bitmap *bitmap = before->Record_Bitmap.get();
  // Decode again with the flags a text edit leaves: the objects are refilled in place.
  corvane::NISTDecode();
  ASSERT_EQ(corvane::NIST.Type(14).List.size(), 1u);
  EXPECT_EQ(corvane::NIST.Type(14).List[0].get(), before);
  EXPECT_EQ(before->Record_Bitmap.get(), bitmap);
  EXPECT_STREQ(ReadRecordTxtField(14, 1, 5, nullptr), "old");
  // With the Binary flag set, the type's objects are made anew.
  corvane::NIST.Type(14).Binary_Has_Changed = 1;
  corvane::NISTDecode();
  ASSERT_EQ(corvane::NIST.Type(14).List.size(), 1u);
  EXPECT_STREQ(ReadRecordTxtField(14, 1, 5, nullptr), "old");
}
