#include <cstring>

#include "qot/hash/hash.h"
#include "res/TUtilType.h"
#include "sal/crt.h"

namespace qoz::qot {

CUtilTypeText::CUtilTypeText(const char* start) {
  mText[0] = '\0';
  Append(start);
}

void CUtilTypeText::Append(const char* piece) {
  if (!piece) return;
  const size_t n = std::strlen(piece);
  if (mLength + n + 1 > kMessage) return;
  std::memcpy(mText + mLength, piece, n);
  mLength += static_cast<u32>(n);
  mText[mLength] = '\0';
}

void CUtilTypeText::AppendElement(const CUtilTypes::TConverterRes* element, const void* value) {
  if (!element) return;
  // The element writes into a buffer as large as any composite text, so that a long text (a long
  // string, a nested array) is cut to the element's share instead of being refused whole.
  char text[kMessage];
  text[0] = '\0';
  element->mConverter->ToStr(text, sizeof(text), value);
  text[kElement - 1] = '\0';
  Append(text);
}

void CUtilTypeText::CopyTo(char* buffer, int size) const {
  if (!buffer || size <= 0) return;
  sal::StrCopy(buffer, size, mText);
}

u32 UtilTypeHashBytes(s32* counter, const void* data, u32 length) {
  const u32 crc = Crc32(data, length);
  if (!counter) return crc;
  const u32 hash = crc * static_cast<u32>(*counter);
  *counter = static_cast<s32>(static_cast<u32>(*counter) + 1);
  return hash;
}

}  // namespace qoz::qot
