#pragma once
// Engine message frames: an 8-byte header (u16 message id, u16 send flags, u32 payload length,
// little-endian) followed by the payload bytes; frames follow each other directly on the stream.
// WriteNetMsg writes one; CNetMsgBuffer collects received bytes and hands back whole frames.
#include "qot/net/qotNetData.h"
#include "qot/net/qotNetMsgReg.h"
#include "qot/streams/IOutputStream.h"
#include "qot/types.h"

namespace qoz::qot {

constexpr u32 kNetFrameHeaderSize = 8;

// Send flags carried in the frame.
enum ENetSendFlags : u32 {
  kNetSendRelay = 1,       // a listening connection passes the message on to its other clients
  kNetSendUnreliable = 2,  // with kNetSendRelay: the multicast link of a mixed socket
  kNetSendTcp = 4,         // the TCP link of a mixed socket
};

// The largest payload a frame may announce. A peer's longer frame is an error (the link is broken
// or hostile), and a message that large is not serialised either.
constexpr u32 kDefaultMaxNetFrameLength = 16u << 20;
void SetMaxNetFrameLength(u32 bytes);
u32 GetMaxNetFrameLength();

// False when the payload does not fit the description (type ids differ, or no payload for a typed
// description), when the payload is over the frame limit, or when the stream takes fewer bytes.
// With copy the payload goes through a separate copy of its bytes first.
bool WriteNetMsg(IOutputStream* stream, const qotNetMsgDesc& desc, const qotNetData& payload, u32 flags, bool copy);

class CNetMsgBuffer {
 public:
  CNetMsgBuffer() = default;
  ~CNetMsgBuffer();
  CNetMsgBuffer(const CNetMsgBuffer&) = delete;
  CNetMsgBuffer& operator=(const CNetMsgBuffer&) = delete;

  bool Init(s32 capacity, const qotNetMsgReg& registry);
  // Room for n more bytes, moving the unread bytes to the front and growing when needed.
  bool Reserve(s32 n);
  u8* GetWriteArea();
  s32 GetFreeSize() const { return mCapacity - mWritePos; }
  void Commit(s32 n);

  // The description of the next whole frame; frames of ids the registry does not hold are
  // skipped. Empty while no whole frame is buffered, and for good once a frame announced more
  // than the frame limit (HasError).
  qotNetMsgDesc PeekMsg();
  // After PeekMsg gave a description: the header's bytes, and the payload read by the
  // description's payload size. False (the frame still consumed) for a fixed-size payload of
  // another length.
  bool ReadMsg(const u8** header, qotNetData& payload, bool copy);

  // A frame over the limit was announced: the stream cannot be followed any more and the link
  // must be closed.
  bool HasError() const { return mError != 0; }

  s32 GetReadPos() const { return mReadPos; }
  s32 GetWritePos() const { return mWritePos; }
  s32 GetCapacity() const { return mCapacity; }

 private:
  u8* mBytes = nullptr;
  s32 mCapacity = 0;
  s32 mWritePos = 0;
  s32 mReadPos = 0;
  qotNetMsgReg mRegistry;
  u8 mError = 0;
};

}  // namespace qoz::qot
