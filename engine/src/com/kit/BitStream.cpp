#include "com/kit/BitStream.h"

#include <cstdlib>
#include <cstring>

namespace qoz::com::kit {

namespace {
// Past this a write is dropped: no message of the kit comes near it, and bit counts stay in 32 bits.
constexpr u32 kMaxBits = 0x7FFFFFF8u;

// Eight bytes as one number, the first byte the highest, and back.
u64 LoadHighFirst(const u8* p) {
  u64 v = 0;
  for (u32 i = 0; i < 8; ++i) v = (v << 8) | p[i];
  return v;
}

void StoreHighFirst(u8* p, u64 v) {
  for (u32 i = 0; i < 8; ++i) p[i] = u8(v >> (56 - 8 * i));
}
}  // namespace

BitStream::BitStream() : mData(mStack), mBitsAllocated(sizeof(mStack) * 8) {}

BitStream::BitStream(u32 initialBytes) : BitStream() {
  if (initialBytes > sizeof(mStack) && initialBytes <= kMaxBits / 8) GrowTo(initialBytes * 8);
}

BitStream::BitStream(const u8* data, u32 lengthInBytes, bool copyData) : BitStream() {
  if (lengthInBytes > kMaxBits / 8) lengthInBytes = 0;
  if (!copyData) {
    mData = const_cast<u8*>(data);
    mOwnsData = false;
    mBitsAllocated = lengthInBytes * 8;
  } else if (lengthInBytes) {
    GrowTo(lengthInBytes * 8);
    if (mBitsAllocated >= lengthInBytes * 8) std::memcpy(mData, data, lengthInBytes);
    else lengthInBytes = 0;
  }
  mBitsUsed = lengthInBytes * 8;
}

BitStream::~BitStream() {
  if (mOwnsData && mData != mStack) std::free(mData);
}

void BitStream::Reset() {
  mBitsUsed = 0;
  mReadOffset = 0;
}

void BitStream::GrowTo(u32 bits) {
  if (bits <= mBitsAllocated && mOwnsData) return;
  u32 bytes = (bits + 7) >> 3;
  u32 have = (mBitsAllocated + 7) >> 3;
  u32 want = have < 64 ? 64 : have;
  while (want < bytes) want = want > 0x7FFFFFFFu / 2 ? bytes : want * 2;
  u8* block;
  u32 kept;
  if (mOwnsData && mData != mStack) {
    block = static_cast<u8*>(std::realloc(mData, want));
    if (!block) return;
    kept = have;
  } else {
    if (want <= sizeof(mStack) && mOwnsData) return;
    block = static_cast<u8*>(std::malloc(want));
    if (!block) return;
    kept = (mBitsUsed + 7) >> 3;
    if (kept) std::memcpy(block, mData, kept);
  }
  // The new bytes are written before any is read: a bit write reads the byte around its bits, and
  // a fresh page read first is mapped shared, then copied at the write with its old mapping flushed
  // on every processor the program's threads ran on.
  if (want > kept) std::memset(block + kept, 0, want - kept);
  mData = block;
  mOwnsData = true;
  mBitsAllocated = want * 8;
}

void BitStream::SetWriteOffset(u32 bits) {
  if (bits > kMaxBits) return;
  if (bits > mBitsUsed) {
    const u32 old = mBitsUsed;
    GrowTo(bits);
    if (bits > mBitsAllocated) return;
    for (u32 b = old; b < bits; ++b) mData[b >> 3] &= u8(~(0x80u >> (b & 7)));
  }
  mBitsUsed = bits;
  if (mReadOffset > mBitsUsed) mReadOffset = mBitsUsed;
}

void BitStream::WriteBits(const u8* input, u32 numberOfBits, bool rightAlignedBits) {
  if (!numberOfBits || numberOfBits > kMaxBits - mBitsUsed) return;
  GrowTo(mBitsUsed + numberOfBits);
  if (mBitsUsed + numberOfBits > mBitsAllocated) return;
  // Byte-aligned whole bytes: a plain copy.
  if ((mBitsUsed & 7) == 0 && (numberOfBits & 7) == 0) {
    std::memcpy(mData + (mBitsUsed >> 3), input, numberOfBits >> 3);
    mBitsUsed += numberOfBits;
    return;
  }
  u32 written = 0;
  // Whole bytes straddle two stream bytes at the same shift; only the bits written change.
  const u32 shift = mBitsUsed & 7;
  // Eight at a time, then one at a time: the same bytes change either way.
  for (; shift && numberOfBits - written >= 64; written += 64) {
    const u64 value = LoadHighFirst(input + (written >> 3));
    u8* out = mData + ((mBitsUsed + written) >> 3);
    StoreHighFirst(out, (LoadHighFirst(out) & ~(~u64(0) >> shift)) | (value >> shift));
    out[8] = u8((out[8] & (0xFFu >> shift)) | u8(value << (8 - shift)));
  }
  for (; numberOfBits - written >= 8; written += 8) {
    const u8 value = input[written >> 3];
    u8* out = mData + ((mBitsUsed + written) >> 3);
    if (!shift) {
      out[0] = value;
      continue;
    }
    out[0] = u8((out[0] & ~(0xFFu >> shift)) | (value >> shift));
    out[1] = u8((out[1] & (0xFFu >> shift)) | (value << (8 - shift)));
  }
  while (written < numberOfBits) {
    const u32 byteIndex = written >> 3;
    const u32 left = numberOfBits - written;
    u8 value = input[byteIndex];
    u32 take = left >= 8 ? 8 : left;
    // A last partial byte holds its bits at the bottom when right aligned.
    if (take < 8 && rightAlignedBits) value = u8(value << (8 - take));
    for (u32 b = 0; b < take; ++b) {
      const u32 pos = mBitsUsed + written + b;
      const u8 mask = u8(0x80u >> (pos & 7));
      if (value & (0x80u >> b)) mData[pos >> 3] |= mask;
      else mData[pos >> 3] &= u8(~mask);
    }
    written += take;
  }
  mBitsUsed += numberOfBits;
}

void BitStream::WriteAlignedBytes(const u8* input, u32 numberOfBytes) {
  AlignWriteToByteBoundary();
  WriteBits(input, numberOfBytes * 8, true);
}

void BitStream::Write(const BitStream& other) {
  if (!other.mBitsUsed) return;
  const u32 whole = other.mBitsUsed & ~7u;
  if (whole) WriteBits(other.mData, whole, true);
  if (other.mBitsUsed & 7) {
    const u8 last = other.mData[whole >> 3];
    WriteBits(&last, other.mBitsUsed & 7, false);
  }
}

bool BitStream::Write(BitStream& other, u32 numberOfBits) {
  if (numberOfBits > other.GetNumberOfUnreadBits()) return false;
  while (numberOfBits) {
    const u32 take = numberOfBits >= 8 ? 8 : numberOfBits;
    u8 byte = 0;
    other.ReadBits(&byte, take, false);
    WriteBits(&byte, take, false);
    numberOfBits -= take;
  }
  return true;
}

void BitStream::Write0() {
  if (mBitsUsed >= kMaxBits) return;
  GrowTo(mBitsUsed + 1);
  if (mBitsUsed + 1 > mBitsAllocated) return;
  mData[mBitsUsed >> 3] &= u8(~(0x80u >> (mBitsUsed & 7)));
  ++mBitsUsed;
}

void BitStream::Write1() {
  if (mBitsUsed >= kMaxBits) return;
  GrowTo(mBitsUsed + 1);
  if (mBitsUsed + 1 > mBitsAllocated) return;
  mData[mBitsUsed >> 3] |= u8(0x80u >> (mBitsUsed & 7));
  ++mBitsUsed;
}

void BitStream::WriteBig(u64 value, u32 bytes) {
  u8 out[8];
  for (u32 i = 0; i < bytes; ++i) out[i] = u8(value >> (8 * (bytes - 1 - i)));
  WriteBits(out, bytes * 8, true);
}

void BitStream::Write(float v) {
  u32 bits;
  std::memcpy(&bits, &v, 4);
  Write(bits);
}

void BitStream::Write(double v) {
  u64 bits;
  std::memcpy(&bits, &v, 8);
  Write(bits);
}

void BitStream::Write(const SystemAddress& address) {
  Write(u8(4));
  Write(u32(~address.address));
  Write(address.port);
}

void BitStream::PadWithZeroToByteLength(u32 bytes) {
  if (bytes <= kMaxBits / 8 && GetNumberOfBytesUsed() < bytes) {
    AlignWriteToByteBoundary();
    SetWriteOffset(bytes * 8);
  }
}

bool BitStream::ReadBits(u8* output, u32 numberOfBits, bool alignBitsToRight) {
  if (!numberOfBits) return true;
  if (numberOfBits > mBitsUsed - mReadOffset) return false;
  if ((mReadOffset & 7) == 0 && (numberOfBits & 7) == 0) {
    std::memcpy(output, mData + (mReadOffset >> 3), numberOfBits >> 3);
    mReadOffset += numberOfBits;
    return true;
  }
  u32 done = 0;
  const u32 shift = mReadOffset & 7;
  // Eight at a time, then one at a time; each output byte reads the two it straddles, as below.
  for (; shift && numberOfBits - done >= 64; done += 64) {
    const u8* in = mData + ((mReadOffset + done) >> 3);
    StoreHighFirst(output + (done >> 3), LoadHighFirst(in) << shift | u64(in[8] >> (8 - shift)));
  }
  for (; numberOfBits - done >= 8; done += 8) {
    const u8* in = mData + ((mReadOffset + done) >> 3);
    output[done >> 3] = shift ? u8(in[0] << shift | in[1] >> (8 - shift)) : in[0];
  }
  while (done < numberOfBits) {
    const u32 take = numberOfBits - done >= 8 ? 8 : numberOfBits - done;
    u8 value = 0;
    for (u32 b = 0; b < take; ++b) {
      const u32 pos = mReadOffset + done + b;
      if (mData[pos >> 3] & (0x80u >> (pos & 7))) value |= u8(0x80u >> b);
    }
    if (take < 8 && alignBitsToRight) value = u8(value >> (8 - take));
    output[done >> 3] = value;
    done += take;
  }
  mReadOffset += numberOfBits;
  return true;
}

bool BitStream::ReadAlignedBytes(u8* output, u32 numberOfBytes) {
  const u32 saved = mReadOffset;
  AlignReadToByteBoundary();
  if (numberOfBytes > 0x1FFFFFFFu || !ReadBits(output, numberOfBytes * 8, true)) {
    mReadOffset = saved;
    return false;
  }
  return true;
}

bool BitStream::Read(bool& value) {
  if (mReadOffset >= mBitsUsed) return false;
  value = (mData[mReadOffset >> 3] & (0x80u >> (mReadOffset & 7))) != 0;
  ++mReadOffset;
  return true;
}

bool BitStream::ReadBigRaw(u64& out, u32 bytes) {
  u8 in[8];
  if (!ReadBits(in, bytes * 8, true)) return false;
  u64 v = 0;
  for (u32 i = 0; i < bytes; ++i) v = (v << 8) | in[i];
  out = v;
  return true;
}

bool BitStream::Read(float& v) {
  u32 bits;
  if (!Read(bits)) return false;
  std::memcpy(&v, &bits, 4);
  return true;
}

bool BitStream::Read(double& v) {
  u64 bits;
  if (!Read(bits)) return false;
  std::memcpy(&v, &bits, 8);
  return true;
}

bool BitStream::Read(RakNetGUID& guid) {
  u64 value;
  if (!Read(value)) return false;
  guid.g = value;
  guid.systemIndex = 0xFFFF;
  return true;
}

bool BitStream::Read(SystemAddress& address) {
  if (GetNumberOfUnreadBits() < kSystemAddressBits) return false;
  const u32 saved = mReadOffset;
  u8 kind = 0;
  Read(kind);
  if (kind != 4) {
    mReadOffset = saved;
    return false;
  }
  u32 inverted = 0;
  u16 port = 0;
  Read(inverted);
  Read(port);
  address.address = ~inverted;
  address.port = port;
  address.systemIndex = 0xFFFF;
  return true;
}

bool BitStream::IgnoreBits(u32 numberOfBits) {
  if (numberOfBits > mBitsUsed - mReadOffset) return false;
  mReadOffset += numberOfBits;
  return true;
}

}  // namespace qoz::com::kit
