#pragma once
// The game-session messages a connection still owed its remote system when it ended: those sent and
// not yet acknowledged, then those not yet sent, in the order they were given to the peer, each
// without its leading ID_USER_PACKET_GAME_MSG byte. The peer keeps one per remote GUID until the
// session layer takes it (RakPeer::TakeBackupMsgs) to send the messages again after a reconnection.
#include <vector>

#include "com/kit/KitTypes.h"

namespace qoz::com::kit {

class CBackupMsgsNotSend {
 public:
  // The low 29 bits of an entry's length count its bytes.
  static constexpr u32 kLengthMask = (1u << 29) - 1;

  struct TMsg {
    u8* data = nullptr;
    u32 length = 0;
  };

  CBackupMsgsNotSend() = default;
  explicit CBackupMsgsNotSend(const RakNetGUID& g) : guid(g) {}
  ~CBackupMsgsNotSend();
  CBackupMsgsNotSend(const CBackupMsgsNotSend&) = delete;
  CBackupMsgsNotSend& operator=(const CBackupMsgsNotSend&) = delete;

  // Appends a copy of the bytes; false (nothing appended) for an empty or over-long message or when
  // the memory is not there.
  bool Append(const u8* bytes, u32 length);
  // Appends copies of the source's messages, in order, skipping empty ones; the source is unchanged.
  void CopyMsgs(const CBackupMsgsNotSend& source);
  void Clear();

  u32 GetCount() const { return u32(mMsgs.size()); }
  const u8* GetData(u32 index) const { return index < mMsgs.size() ? mMsgs[index].data : nullptr; }
  u32 GetLength(u32 index) const { return index < mMsgs.size() ? mMsgs[index].length & kLengthMask : 0; }
  // The bytes of every message together.
  u64 GetTotalBytes() const { return mTotalBytes; }
  bool operator==(const CBackupMsgsNotSend& other) const { return guid == other.guid; }

  RakNetGUID guid;

 private:
  std::vector<TMsg> mMsgs;
  u64 mTotalBytes = 0;
};

}  // namespace qoz::com::kit
