// The text form of a resource file id: its full path, whole or nothing.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "qot/ptable/CPropType.h"
#include "res/resFileId.h"

namespace {
using namespace qoz;

TEST(ResFileIdText, FullPathWholeOrNothing) {
  const CPropType* type = CPropTypeBuilder<resFileId>::Value();
  const resFileId withExtension("data/qzb/events.bin");
  const resFileId bare("data/readme");
  char buffer[64];
  EXPECT_EQ(type->ToStr(buffer, sizeof(buffer), &withExtension), buffer);
  EXPECT_STREQ(buffer, "data/qzb/events.bin");
  EXPECT_EQ(type->ToStr(buffer, sizeof(buffer), &bare), buffer);
  EXPECT_STREQ(buffer, "data/readme");  // no "." without an extension

  // 19 characters need 20 bytes; with fewer the buffer stays as it was and the answer is null.
  for (int size : {19, 1, 0, -5}) {
    std::strcpy(buffer, "keep");
    EXPECT_EQ(type->ToStr(buffer, size, &withExtension), nullptr) << size;
    EXPECT_STREQ(buffer, "keep");
  }
  EXPECT_EQ(type->ToStr(buffer, 20, &withExtension), buffer);

  // Vectors of file ids have the generic text.
  const dtl::vector<resFileId> ids;
  EXPECT_EQ(std::string(CPropTypeBuilder<dtl::vector<resFileId>>::Value()->ToStr(buffer, sizeof(buffer), &ids)),
            "qoz::dtl::TToStr not specialized for this type.");
}

}  // namespace
