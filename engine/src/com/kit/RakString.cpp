#include "com/kit/RakString.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace qoz::com::kit {

RakString::RakString(const char* text) { Assign(text, text ? u32(std::strlen(text)) : 0); }
RakString::RakString(const char* text, u32 length) { Assign(text, text ? length : 0); }
RakString::RakString(const RakString& other) { Assign(other.mText, other.mLength); }
RakString::RakString(RakString&& other) noexcept : mText(other.mText), mLength(other.mLength) {
  other.mText = nullptr;
  other.mLength = 0;
}
RakString::~RakString() { std::free(mText); }

RakString& RakString::operator=(const RakString& other) {
  if (this != &other) Assign(other.mText, other.mLength);
  return *this;
}

RakString& RakString::operator=(RakString&& other) noexcept {
  if (this != &other) {
    std::free(mText);
    mText = other.mText;
    mLength = other.mLength;
    other.mText = nullptr;
    other.mLength = 0;
  }
  return *this;
}

RakString& RakString::operator=(const char* text) {
  Assign(text, text ? u32(std::strlen(text)) : 0);
  return *this;
}

void RakString::Assign(const char* text, u32 length) {
  if (length > kMaxLength) length = kMaxLength;
  char* copy = nullptr;
  if (length) {
    copy = static_cast<char*>(std::malloc(length + 1));
    if (!copy) length = 0;
    else {
      std::memcpy(copy, text, length);
      copy[length] = 0;
    }
  }
  std::free(mText);
  mText = copy;
  mLength = length;
}

void RakString::Clear() { Assign(nullptr, 0); }

bool RakString::operator==(const RakString& o) const {
  return mLength == o.mLength && (mLength == 0 || std::memcmp(mText, o.mText, mLength) == 0);
}

bool RakString::operator==(const char* text) const { return std::strcmp(C_String(), text ? text : "") == 0; }

bool RakString::operator<(const RakString& o) const { return std::strcmp(C_String(), o.C_String()) < 0; }

RakString& RakString::operator+=(const char* text) {
  if (!text || !*text) return *this;
  const u32 add = u32(std::strlen(text));
  u32 total = mLength + add > kMaxLength ? kMaxLength : mLength + add;
  char* joined = static_cast<char*>(std::malloc(total + 1));
  if (!joined) return *this;
  if (mLength) std::memcpy(joined, mText, mLength);
  std::memcpy(joined + mLength, text, total - mLength);
  joined[total] = 0;
  std::free(mText);
  mText = joined;
  mLength = total;
  return *this;
}

RakString& RakString::Set(const char* format, ...) {
  char buffer[kMaxLength + 1];
  va_list args;
  va_start(args, format);
  const int n = std::vsnprintf(buffer, sizeof(buffer), format, args);
  va_end(args);
  Assign(buffer, n < 0 ? 0 : (u32(n) > kMaxLength ? kMaxLength : u32(n)));
  return *this;
}

RakString RakString::FormatString(const char* format, ...) {
  char buffer[kMaxLength + 1];
  va_list args;
  va_start(args, format);
  const int n = std::vsnprintf(buffer, sizeof(buffer), format, args);
  va_end(args);
  return RakString(buffer, n < 0 ? 0 : (u32(n) > kMaxLength ? kMaxLength : u32(n)));
}

void RakString::Serialize(const char* text, BitStream* bs) { Serialize(text, text ? u32(std::strlen(text)) : 0, bs); }

void RakString::Serialize(const char* text, u32 length, BitStream* bs) {
  if (length > kMaxLength) length = kMaxLength;
  bs->Write(u16(length));
  if (length) bs->Write(text, length);
}

bool RakString::Deserialize(BitStream* bs) {
  const u32 start = bs->GetReadOffset();
  u16 length = 0;
  if (!bs->Read(length)) return false;
  if (u32(length) * 8 > bs->GetNumberOfUnreadBits()) {
    bs->SetReadOffset(start);
    return false;
  }
  char* copy = nullptr;
  if (length) {
    copy = static_cast<char*>(std::malloc(u32(length) + 1));
    if (!copy) {
      bs->SetReadOffset(start);
      return false;
    }
    bs->Read(copy, length);
    copy[length] = 0;
  }
  std::free(mText);
  mText = copy;
  mLength = length;
  return true;
}

bool RakString::Deserialize(char* buffer, u32 size, BitStream* bs) {
  const u32 start = bs->GetReadOffset();
  u16 length = 0;
  if (!bs->Read(length)) return false;
  if (u32(length) * 8 > bs->GetNumberOfUnreadBits() || u32(length) + 1 > size) {
    bs->SetReadOffset(start);
    return false;
  }
  bs->Read(buffer, length);
  buffer[length] = 0;
  return true;
}

}  // namespace qoz::com::kit
