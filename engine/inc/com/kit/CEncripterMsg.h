#pragma once
// The game-session payload scrambler: a table of non-zero bytes drawn from a Park-Miller generator
// seeded from the room's id, and one key byte per pair of peers picked from it by the sum of their
// two GUIDs, so that both ends of a link pick the same byte. Every payload byte is XORed with that
// key byte. This hides the payload from a casual look at the traffic and nothing more: it is a
// scrambler, not encryption, and keeps nothing secret from anyone who knows the room id.
#include "com/kit/KitTypes.h"

namespace qoz::com::kit {

class RakPeer;

class CEncripterMsg {
 public:
  // Every peer of a match must agree on these three, so they are fixed once here.
  static constexpr u32 kTableLength = 256;
  static constexpr u32 kRoomSeedAddend = 0x5BD1E995u;
  static u32 SeedForRoom(u32 roomId) { return roomId + kRoomSeedAddend; }

  CEncripterMsg() = default;
  ~CEncripterMsg() { Release(); }
  CEncripterMsg(const CEncripterMsg&) = delete;
  CEncripterMsg& operator=(const CEncripterMsg&) = delete;

  // The local GUID comes from the peer (or is given). False without a peer or a length, or when
  // the memory is not there.
  bool Init(RakPeer* peer, u32 seed, u32 length = kTableLength);
  bool Init(u64 localGuid, u32 seed, u32 length = kTableLength);
  // XOR with the pair's key byte; the same operation both ways. extra -1 adds nothing to the index.
  void Scramble(u8* bytes, u32 count, u64 otherGuid, s32 extra = -1) const;
  void Unscramble(u8* bytes, u32 count, u64 otherGuid, s32 extra = -1) const { Scramble(bytes, count, otherGuid, extra); }
  void Release();

  bool IsReady() const { return mTable != nullptr; }
  u8 KeyByte(u64 otherGuid, s32 extra = -1) const;
  u32 GetLength() const { return mLength; }
  u32 GetSeed() const { return mSeed; }
  const u8* GetTable() const { return mTable; }

 private:
  u32 Next();

  u32 mLength = 0;
  u32 mState = 0;
  u32 mSeed = 0;
  RakPeer* mPeer = nullptr;
  u64 mLocalGuid = 0;
  u8* mTable = nullptr;
};

}  // namespace qoz::com::kit
