#pragma once
// The kit's string. On a bit stream it goes as [u16 byte length][the bytes], unaligned; a read
// checks the length against the bits left before taking anything.
#include "com/kit/BitStream.h"

namespace qoz::com::kit {

class RakString {
 public:
  static constexpr u32 kMaxLength = 0xFFFF;

  RakString() = default;
  RakString(const char* text);
  RakString(const char* text, u32 length);
  RakString(const RakString& other);
  RakString(RakString&& other) noexcept;
  RakString& operator=(const RakString& other);
  RakString& operator=(RakString&& other) noexcept;
  RakString& operator=(const char* text);
  ~RakString();

  const char* C_String() const { return mText ? mText : ""; }
  u32 GetLength() const { return mLength; }
  bool IsEmpty() const { return mLength == 0; }
  bool operator==(const RakString& o) const;
  bool operator==(const char* text) const;
  bool operator!=(const RakString& o) const { return !(*this == o); }
  bool operator<(const RakString& o) const;
  RakString& operator+=(const char* text);
  void Clear();
  // printf-style, cut at kMaxLength.
  RakString& Set(const char* format, ...);
  static RakString FormatString(const char* format, ...);

  void Serialize(BitStream* bs) const { Serialize(C_String(), mLength, bs); }
  // Texts longer than kMaxLength are cut to it.
  static void Serialize(const char* text, BitStream* bs);
  static void Serialize(const char* text, u32 length, BitStream* bs);
  // False (the string unchanged, nothing read) when the stream holds no whole string.
  bool Deserialize(BitStream* bs);
  // Into a buffer of the given size: false when the stream holds no whole string or it does not
  // fit with its terminator.
  static bool Deserialize(char* buffer, u32 size, BitStream* bs);

 private:
  void Assign(const char* text, u32 length);
  char* mText = nullptr;
  u32 mLength = 0;
};

}  // namespace qoz::com::kit
