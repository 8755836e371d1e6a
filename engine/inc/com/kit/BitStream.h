#pragma once
// The kit's bit stream: fields follow one another bit by bit with no alignment, the first bit of a
// byte being its most significant. Multi-byte integers go in network byte order (most significant
// byte first); floats go as their IEEE bits; a GUID goes as its 64-bit value; a system address as
// [u8 kind 4][u32 address, every bit inverted][u16 port]. Every read checks the bits left first: a
// read past the end fails, reads nothing and leaves the read position where it was.
#include <type_traits>

#include "com/kit/KitTypes.h"

namespace qoz::com::kit {

class BitStream {
 public:
  BitStream();
  explicit BitStream(u32 initialBytes);
  // A stream over existing bytes, to read them. copyData false reads them in place: they must
  // outlive the stream, which never writes to them.
  BitStream(const u8* data, u32 lengthInBytes, bool copyData);
  ~BitStream();
  BitStream(const BitStream&) = delete;
  BitStream& operator=(const BitStream&) = delete;

  void Reset();
  void ResetReadPointer() { mReadOffset = 0; }
  void ResetWritePointer() { mBitsUsed = 0; }

  // Writing.
  void WriteBits(const u8* input, u32 numberOfBits, bool rightAlignedBits = true);
  void WriteAlignedBytes(const u8* input, u32 numberOfBytes);
  void Write(const char* input, u32 numberOfBytes) { WriteBits(reinterpret_cast<const u8*>(input), numberOfBytes * 8, true); }
  void Write(const BitStream& other);
  // Writes the unread bits of the other stream (at most numberOfBits) and consumes them.
  bool Write(BitStream& other, u32 numberOfBits);
  void Write0();
  void Write1();
  void Write(bool value) { value ? Write1() : Write0(); }
  void Write(u8 v) { WriteBig(u64(v), 1); }
  void Write(s8 v) { WriteBig(u64(u8(v)), 1); }
  void Write(u16 v) { WriteBig(u64(v), 2); }
  void Write(s16 v) { WriteBig(u64(u16(v)), 2); }
  void Write(u32 v) { WriteBig(u64(v), 4); }
  void Write(s32 v) { WriteBig(u64(u32(v)), 4); }
  void Write(u64 v) { WriteBig(v, 8); }
  void Write(s64 v) { WriteBig(u64(v), 8); }
  void Write(float v);
  void Write(double v);
  void Write(const RakNetGUID& guid) { Write(guid.g); }
  void Write(const SystemAddress& address);
  void AlignWriteToByteBoundary() { mBitsUsed = (mBitsUsed + 7) & ~7u; GrowTo(mBitsUsed); }
  void PadWithZeroToByteLength(u32 bytes);

  // Reading: false (nothing read) when not enough bits remain.
  bool ReadBits(u8* output, u32 numberOfBits, bool alignBitsToRight = true);
  bool ReadAlignedBytes(u8* output, u32 numberOfBytes);
  bool Read(char* output, u32 numberOfBytes) { return ReadBits(reinterpret_cast<u8*>(output), numberOfBytes * 8, true); }
  bool Read(bool& value);
  bool Read(u8& v) { return ReadBig(v); }
  bool Read(s8& v) { return ReadBig(v); }
  bool Read(u16& v) { return ReadBig(v); }
  bool Read(s16& v) { return ReadBig(v); }
  bool Read(u32& v) { return ReadBig(v); }
  bool Read(s32& v) { return ReadBig(v); }
  bool Read(u64& v) { return ReadBig(v); }
  bool Read(s64& v) { return ReadBig(v); }
  bool Read(float& v);
  bool Read(double& v);
  // The system index is not carried: the GUID reads back with 0xFFFF.
  bool Read(RakNetGUID& guid);
  // Only kind 4 is known; another kind fails the read.
  bool Read(SystemAddress& address);
  bool ReadBit() { bool b = false; Read(b); return b; }
  bool IgnoreBits(u32 numberOfBits);
  bool IgnoreBytes(u32 numberOfBytes) { return numberOfBytes <= 0x1FFFFFFFu && IgnoreBits(numberOfBytes * 8); }
  void AlignReadToByteBoundary() { mReadOffset = (mReadOffset + 7) & ~7u; if (mReadOffset > mBitsUsed) mReadOffset = mBitsUsed; }

  u32 GetNumberOfBitsUsed() const { return mBitsUsed; }
  u32 GetWriteOffset() const { return mBitsUsed; }
  u32 GetNumberOfBytesUsed() const { return (mBitsUsed + 7) >> 3; }
  u32 GetReadOffset() const { return mReadOffset; }
  void SetReadOffset(u32 bits) { mReadOffset = bits > mBitsUsed ? mBitsUsed : bits; }
  // Moves the end of the written bits (grows the buffer with zero bits when needed).
  void SetWriteOffset(u32 bits);
  u32 GetNumberOfUnreadBits() const { return mBitsUsed - mReadOffset; }
  u8* GetData() const { return mData; }
  // Sizes, as bits and bytes: how many bits a system address takes.
  static constexpr u32 kSystemAddressBits = 8 + 32 + 16;

 private:
  void WriteBig(u64 value, u32 bytes);
  template <class T>
  bool ReadBig(T& out) {
    u64 v = 0;
    if (!ReadBigRaw(v, sizeof(T))) return false;
    out = static_cast<T>(static_cast<std::make_unsigned_t<T>>(v));
    return true;
  }
  bool ReadBigRaw(u64& out, u32 bytes);
  void GrowTo(u32 bits);

  u8* mData;
  u32 mBitsUsed = 0;
  u32 mBitsAllocated;
  u32 mReadOffset = 0;
  bool mOwnsData = true;
  u8 mStack[256];
};

}  // namespace qoz::com::kit
