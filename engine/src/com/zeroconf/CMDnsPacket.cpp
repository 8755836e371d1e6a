// Multicast DNS messages: the bounded reader and the writer.
#include "com/zeroconf/CMDnsPacket.h"

namespace qoz::sal {

namespace {

char Lower(u8 c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : char(c); }

u16 Get16(const u8* b) { return u16(u16(b[0]) << 8 | b[1]); }
u32 Get32(const u8* b) { return u32(b[0]) << 24 | u32(b[1]) << 16 | u32(b[2]) << 8 | b[3]; }

}  // namespace

// ---------------------------------------------------------------------------------------------
// Names

bool TMDnsName::Equals(const TMDnsName& other) const {
  if (mLength != other.mLength) return false;
  // Length bytes never fall in the letter range (labels are at most 63), so one pass compares both.
  for (u32 i = 0; i < mLength; ++i)
    if (Lower(mBytes[i]) != Lower(other.mBytes[i])) return false;
  return true;
}

bool TMDnsName::AddLabel(const char* text, u32 length) {
  if (length == 0 || length > 63) return false;
  const u32 at = mLength ? mLength - 1u : 0u;  // over the final 0 of a finished name
  if (at + 1 + length + 1 > 255) return false;
  mBytes[at] = u8(length);
  for (u32 i = 0; i < length; ++i) mBytes[at + 1 + i] = u8(text[i]);
  mBytes[at + 1 + length] = 0;
  mLength = u8(at + 1 + length + 1);
  return true;
}

bool TMDnsName::AddDotted(const char* text) {
  if (!text) return false;
  u32 start = 0, i = 0;
  for (;; ++i) {
    if (text[i] == '.' || text[i] == 0) {
      if (i > start && !AddLabel(text + start, i - start)) return false;
      if (text[i] == 0) return true;
      start = i + 1;
    }
  }
}

bool TMDnsName::Finish() {
  if (mLength == 0) {
    mBytes[0] = 0;
    mLength = 1;
  }
  return true;
}

u32 TMDnsName::FirstLabel(const char** text) const {
  if (mLength < 2) return 0;
  *text = reinterpret_cast<const char*>(mBytes + 1);
  return mBytes[0];
}

bool TMDnsName::Rest(TMDnsName& out) const {
  if (mLength < 2) return false;
  const u32 skip = 1u + mBytes[0];
  out.mLength = u8(mLength - skip);
  for (u32 i = 0; i < out.mLength; ++i) out.mBytes[i] = mBytes[skip + i];
  return true;
}

bool TMDnsName::ToText(char* out, u32 capacity, bool escape) const {
  if (!out || capacity == 0) return false;
  u32 n = 0;
  auto put = [&](char c) {
    if (n + 1 >= capacity) return false;
    out[n++] = c;
    return true;
  };
  for (u32 at = 0; at < mLength && mBytes[at] != 0; at += 1u + mBytes[at]) {
    for (u32 i = 0; i < mBytes[at]; ++i) {
      const char c = char(mBytes[at + 1 + i]);
      if (escape && (c == '.' || c == '\\') && !put('\\')) return false;
      if (!put(c)) return false;
    }
    if (!put('.')) return false;
  }
  if (n == 0 && !put('.')) return false;
  out[n] = 0;
  return true;
}

bool ReadMDnsName(const u8* bytes, u32 length, u32 offset, TMDnsName& out, u32* next) {
  out.mLength = 0;
  u32 at = offset;
  // Where the name continues after its first pointer; 0 until one is met.
  u32 after = 0;
  // Every pointer must lead before the label that holds it, so the walk cannot come back to a place
  // it has been: it ends within the datagram's length in jumps.
  u32 limit = offset;
  u32 size = 0;
  // A legitimate name jumps at most once per label; this bounds the work of each name by a constant.
  u32 jumps = 0;
  for (;;) {
    if (at >= length) return false;
    const u8 b = bytes[at];
    if ((b & 0xC0) == 0xC0) {
      if (at + 1 >= length) return false;
      const u32 target = u32(b & 0x3F) << 8 | bytes[at + 1];
      if (target >= limit || ++jumps > 127) return false;
      if (!after) after = at + 2;
      limit = target;
      at = target;
      continue;
    }
    // 0x40 and 0x80 label kinds are not used by any standard record and are refused.
    if (b & 0xC0) return false;
    if (b == 0) {
      if (size + 1 > 255) return false;
      out.mBytes[size++] = 0;
      out.mLength = u8(size);
      if (next) *next = after ? after : at + 1;
      return true;
    }
    if (at + 1 + b > length || size + 1 + b + 1 > 255) return false;
    out.mBytes[size++] = b;
    for (u32 i = 0; i < b; ++i) out.mBytes[size++] = bytes[at + 1 + i];
    at += 1u + b;
    if (!after) limit = at;
  }
}

// ---------------------------------------------------------------------------------------------
// Reading

bool ReadMDnsPacket(const u8* bytes, u32 length, u32 maxQuestions, u32 maxRecords, TMDnsMessage& out) {
  out.mQuestions.clear();
  out.mRecords.clear();
  out.mAnswerCount = 0;
  if (!bytes || length < 12 || length > kMDnsMaxPacket) return false;
  out.mId = Get16(bytes);
  out.mFlags = Get16(bytes + 2);
  const u32 questions = Get16(bytes + 4);
  const u32 sections[3] = {Get16(bytes + 6), Get16(bytes + 8), Get16(bytes + 10)};
  u32 at = 12;
  for (u32 i = 0; i < questions; ++i) {
    TMDnsQuestion q;
    if (!ReadMDnsName(bytes, length, at, q.mName, &at) || at + 4 > length) return false;
    q.mType = Get16(bytes + at);
    q.mClass = Get16(bytes + at + 2);
    at += 4;
    if (out.mQuestions.size() < maxQuestions) out.mQuestions.push_back(q);
  }
  for (u32 s = 0; s < 3; ++s) {
    for (u32 i = 0; i < sections[s]; ++i) {
      if (out.mRecords.size() >= maxRecords) return true;
      TMDnsRecord r;
      if (!ReadMDnsName(bytes, length, at, r.mName, &at) || at + 10 > length) return false;
      r.mType = Get16(bytes + at);
      r.mClass = Get16(bytes + at + 2);
      r.mTtl = Get32(bytes + at + 4);
      r.mDataLength = Get16(bytes + at + 8);
      at += 10;
      if (r.mDataLength > length - at) return false;
      r.mData = bytes + at;
      const u32 end = at + r.mDataLength;
      u32 behind = 0;
      switch (r.mType) {
        case kMDnsPtr:
          // The name's own bytes must lie inside the record's data, though a pointer may leave it.
          if (!ReadMDnsName(bytes, length, at, r.mTarget, &behind) || behind > end) return false;
          break;
        case kMDnsSrv:
          if (r.mDataLength < 7) return false;
          r.mPort = Get16(bytes + at + 4);
          if (!ReadMDnsName(bytes, length, at + 6, r.mTarget, &behind) || behind > end) return false;
          break;
        case kMDnsA:
          if (r.mDataLength != 4) return false;
          r.mAddress = u32(bytes[at]) | u32(bytes[at + 1]) << 8 | u32(bytes[at + 2]) << 16 | u32(bytes[at + 3]) << 24;
          break;
        default:
          break;
      }
      at = end;
      out.mRecords.push_back(r);
      if (s == 0) ++out.mAnswerCount;
    }
  }
  return true;
}

// ---------------------------------------------------------------------------------------------
// Writing

CMDnsWriter::CMDnsWriter(u16 id, u16 flags) {
  Put16(id);
  Put16(flags);
  for (int i = 0; i < 4; ++i) Put16(0);
}

bool CMDnsWriter::Put(const void* data, u32 length) {
  if (length > kMDnsMaxPacket - mLength) return false;
  const u8* b = static_cast<const u8*>(data);
  for (u32 i = 0; i < length; ++i) mBytes[mLength + i] = b[i];
  mLength += length;
  return true;
}

bool CMDnsWriter::Put16(u16 value) {
  const u8 b[2] = {u8(value >> 8), u8(value)};
  return Put(b, 2);
}

bool CMDnsWriter::Put32(u32 value) {
  const u8 b[4] = {u8(value >> 24), u8(value >> 16), u8(value >> 8), u8(value)};
  return Put(b, 4);
}

bool CMDnsWriter::AddQuestion(const TMDnsName& name, u16 type, u16 klass) {
  const u32 start = mLength;
  if (GetRecordCount() || name.IsEmpty() || !Put(name.mBytes, name.mLength) || !Put16(type) || !Put16(klass)) {
    mLength = start;
    return false;
  }
  ++mCounts[0];
  mBytes[4] = u8(mCounts[0] >> 8);
  mBytes[5] = u8(mCounts[0]);
  return true;
}

bool CMDnsWriter::Begin(u32 section, const TMDnsName& name, u16 type, u16 klass, u32 ttl, u32* lengthAt) {
  if (section > 2 || name.IsEmpty()) return false;
  for (u32 later = section + 2; later < 4; ++later)
    if (mCounts[later]) return false;
  if (!Put(name.mBytes, name.mLength) || !Put16(type) || !Put16(klass) || !Put32(ttl)) return false;
  *lengthAt = mLength;
  return Put16(0);
}

void CMDnsWriter::End(u32 section, u32 lengthAt, u32 start) {
  (void)start;
  const u32 data = mLength - lengthAt - 2;
  mBytes[lengthAt] = u8(data >> 8);
  mBytes[lengthAt + 1] = u8(data);
  ++mCounts[section + 1];
  mBytes[6 + 2 * section] = u8(mCounts[section + 1] >> 8);
  mBytes[7 + 2 * section] = u8(mCounts[section + 1]);
}

bool CMDnsWriter::AddPtr(u32 section, const TMDnsName& name, u32 ttl, const TMDnsName& target) {
  const u32 start = mLength;
  u32 lengthAt = 0;
  if (!Begin(section, name, kMDnsPtr, kMDnsClassIn, ttl, &lengthAt) || !Put(target.mBytes, target.mLength)) {
    mLength = start;
    return false;
  }
  End(section, lengthAt, start);
  return true;
}

bool CMDnsWriter::AddSrv(u32 section, const TMDnsName& name, u16 klass, u32 ttl, u16 port, const TMDnsName& target) {
  const u32 start = mLength;
  u32 lengthAt = 0;
  if (!Begin(section, name, kMDnsSrv, klass, ttl, &lengthAt) || !Put16(0) || !Put16(0) || !Put16(port) ||
      !Put(target.mBytes, target.mLength)) {
    mLength = start;
    return false;
  }
  End(section, lengthAt, start);
  return true;
}

bool CMDnsWriter::AddTxt(u32 section, const TMDnsName& name, u16 klass, u32 ttl, const u8* txt, u32 length) {
  const u32 start = mLength;
  u32 lengthAt = 0;
  // An empty TXT record still holds one empty string (RFC 6763 section 6.1).
  const u8 empty = 0;
  if (length > 65535 || !Begin(section, name, kMDnsTxt, klass, ttl, &lengthAt) ||
      !(length ? Put(txt, length) : Put(&empty, 1))) {
    mLength = start;
    return false;
  }
  End(section, lengthAt, start);
  return true;
}

bool CMDnsWriter::AddA(u32 section, const TMDnsName& name, u16 klass, u32 ttl, u32 address) {
  const u32 start = mLength;
  u32 lengthAt = 0;
  const u8 b[4] = {u8(address), u8(address >> 8), u8(address >> 16), u8(address >> 24)};
  if (!Begin(section, name, kMDnsA, klass, ttl, &lengthAt) || !Put(b, 4)) {
    mLength = start;
    return false;
  }
  End(section, lengthAt, start);
  return true;
}

}  // namespace qoz::sal
