#pragma once
// Multicast DNS messages (RFC 1035 wire format as RFC 6762 uses it): reading a datagram from the
// network into questions and records, and writing queries and responses. Names are held in wire
// form (length-prefixed labels, a 0 byte at the end, at most 255 bytes) and compared ignoring
// ASCII case. A datagram is outside input: every length, count and compression pointer is checked
// against the bytes that are really there.
#include "qot/dtl/vector.h"
#include "qot/types.h"

namespace qoz::sal {

constexpr u16 kMDnsPort = 5353;
// 224.0.0.251 in network byte order.
constexpr u32 kMDnsGroup = 0xFB0000E0u;
// The largest datagram read or written (RFC 6762 section 17).
constexpr u32 kMDnsMaxPacket = 9000;

enum EMDnsType : u16 { kMDnsA = 1, kMDnsPtr = 12, kMDnsTxt = 16, kMDnsSrv = 33, kMDnsAny = 255 };
constexpr u16 kMDnsClassIn = 1;
// The top bit of a record's class: cache flush in answers, unicast response in questions.
constexpr u16 kMDnsClassTopBit = 0x8000;

struct TMDnsName {
  u8 mBytes[256] = {};
  u8 mLength = 0;  // bytes in use, the final 0 included; 0 for no name

  bool IsEmpty() const { return mLength == 0; }
  bool Equals(const TMDnsName& other) const;
  // Builds the name from labels of text; false when a label is empty or too long, or the whole
  // passes 255 bytes. AddLabel keeps the name open; Finish closes it.
  bool AddLabel(const char* text, u32 length);
  bool AddDotted(const char* text);  // "_game._tcp" or "local.": each dot ends a label
  bool Finish();
  // The first label and the name behind it.
  u32 FirstLabel(const char** text) const;
  bool Rest(TMDnsName& out) const;
  // Dotted text with the final dot; a "." or "\" inside a label escaped with "\" when escape is set.
  bool ToText(char* out, u32 capacity, bool escape) const;
};

struct TMDnsQuestion {
  TMDnsName mName;
  u16 mType = 0;
  u16 mClass = 0;
};

// One record; its data points into the datagram it was read from.
struct TMDnsRecord {
  TMDnsName mName;
  u16 mType = 0;
  u16 mClass = 0;
  u32 mTtl = 0;
  const u8* mData = nullptr;
  u16 mDataLength = 0;
  // PTR: the target; SRV: the target host.
  TMDnsName mTarget;
  u16 mPort = 0;  // SRV, host order
  u32 mAddress = 0;  // A, network order
};

struct TMDnsMessage {
  u16 mId = 0;
  u16 mFlags = 0;
  dtl::vector<TMDnsQuestion> mQuestions;
  // Answers, authority and additional records in one list, in order.
  dtl::vector<TMDnsRecord> mRecords;
  u32 mAnswerCount = 0;  // how many of mRecords came from the answer section

  bool IsResponse() const { return (mFlags & 0x8000) != 0; }
};

// Reads one datagram. At most maxQuestions questions and maxRecords records are kept (the rest of
// the datagram is not read); false for a malformed datagram (nothing of it should be used).
bool ReadMDnsPacket(const u8* bytes, u32 length, u32 maxQuestions, u32 maxRecords, TMDnsMessage& out);
// One name at offset; next gets the offset behind the name where it sits (not behind a pointer's
// target). Pointers must lead strictly backwards, which refuses loops; false for a malformed name.
bool ReadMDnsName(const u8* bytes, u32 length, u32 offset, TMDnsName& out, u32* next);

// Writes a message into a fixed buffer; every write answers false once the buffer is full, and
// the message keeps only what fitted whole.
class CMDnsWriter {
 public:
  CMDnsWriter(u16 id, u16 flags);
  bool AddQuestion(const TMDnsName& name, u16 type, u16 klass);
  // Section 0 answers, 1 authority, 2 additional; they must be written in that order.
  bool AddPtr(u32 section, const TMDnsName& name, u32 ttl, const TMDnsName& target);
  bool AddSrv(u32 section, const TMDnsName& name, u16 klass, u32 ttl, u16 port, const TMDnsName& target);
  bool AddTxt(u32 section, const TMDnsName& name, u16 klass, u32 ttl, const u8* txt, u32 length);
  bool AddA(u32 section, const TMDnsName& name, u16 klass, u32 ttl, u32 address);
  u32 GetRecordCount() const { return mCounts[1] + mCounts[2] + mCounts[3]; }
  u32 GetQuestionCount() const { return mCounts[0]; }
  const u8* GetBytes() const { return mBytes; }
  u32 GetLength() const { return mLength; }

 private:
  bool Begin(u32 section, const TMDnsName& name, u16 type, u16 klass, u32 ttl, u32* lengthAt);
  bool Put(const void* data, u32 length);
  bool Put16(u16 value);
  bool Put32(u32 value);
  void End(u32 section, u32 lengthAt, u32 start);

  u8 mBytes[kMDnsMaxPacket];
  u32 mLength = 0;
  u16 mCounts[4] = {};
};

}  // namespace qoz::sal
