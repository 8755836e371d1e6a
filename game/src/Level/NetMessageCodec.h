#pragma once
// Wire forms of the replicated game messages: every kind written and read field by field,
// little-endian, at the offsets the peers agree on, whatever the in-memory record looks like
// (pointers travel as 0, padding as 0). Raw kinds are their record's bytes; packed kinds have a
// compact form with half floats and presence bits.
//
// Pack cuts at the capacity. Unpack starts from the record's wire defaults and takes only whole fields: a short payload leaves every field it
// does not fully hold at the record's default. Unpack answers false, having written nothing past
// the record, for a payload whose own lengths pass the record's limits (a swap name of 64 bytes or
// more, a migration block over 256 bytes, a scoreboard of more than 10 entries) or that holds an
// infinite or NaN float (a placement's direction excepted: it falls back to its default); the
// adapter drops those.
#include <cmath>

#include "Entities/ComponentMessages.h"
#include "Entities/EntityMessages.h"
#include "Level/EntityMgrMessages.h"
#include "Level/LevelMessages.h"
#include "Level/NetMessages.h"
#include "App/AppMessages.h"

namespace qoz::game {

// Reads or writes one payload; the same field list serves both ways.
class CWireStream {
 public:
  CWireStream(u8* out, u32 capacity) : mOut(out), mIn(nullptr), mSize(out ? capacity : 0) {}
  CWireStream(const u8* in, u32 length) : mOut(nullptr), mIn(in), mSize(in ? length : 0) {}

  bool IsReading() const { return mIn != nullptr || !mOut; }
  u32 GetPos() const { return mPos; }
  u32 GetRemaining() const { return mSize - mPos; }
  // Reading: whether a float field came infinite or NaN (a position or an amount no peer makes).
  bool HasNonFinite() const { return mNonFinite; }

  void U8(u8& v);
  void U16(u16& v);
  void S16(s16& v) { Cast<u16>(v); }
  void U32(u32& v);
  void S32(s32& v) { Cast<u32>(v); }
  void F32(float& v) {
    Cast<u32>(v);
    Check(v);
  }
  void Half(float& v);
  void Id(qotNetInt64& v);
  void Vec(GVec3<float>& v) { F32(v.x), F32(v.y), F32(v.z); }
  // One byte, any value but 0 read as true.
  void Bool(bool& v) {
    u8 b = v ? 1 : 0;
    U8(b);
    v = b != 0;
  }
  void HalfVec(GVec3<float>& v) { Half(v.x), Half(v.y), Half(v.z); }
  void Placement(CPositionDesc& p);
  // A fixed text field: read, it ends with a terminator whatever the sender put there.
  void Text(char* text, u32 size);
  void Bytes(u8* bytes, u32 size);
  // Writes zeros, skips on reading.
  void Pad(u32 size);
  // A pointer field: 0 on the wire, null on arrival.
  template <class T>
  void Null(T*& pointer) {
    u32 zero = 0;
    U32(zero);
    if (IsReading()) pointer = nullptr;
  }

 private:
  template <class W, class T>
  void Cast(T& v) {
    static_assert(sizeof(W) == sizeof(T));
    W w;
    __builtin_memcpy(&w, &v, sizeof(W));
    if constexpr (sizeof(W) == 2) U16(w); else U32(w);
    if (IsReading()) __builtin_memcpy(&v, &w, sizeof(W));
  }
  void Check(float v) {
    if (IsReading() && !std::isfinite(v)) mNonFinite = true;
  }
  // Reading: whether n more bytes are there (the stream ends at the first field that is not).
  bool Take(u32 n);
  void Put(const u8* bytes, u32 n);

  u8* mOut;
  const u8* mIn;
  u32 mSize;
  u32 mPos = 0;
  bool mNonFinite = false;
};

// The kinds in their registration order; network ids are 201 + the kind.
enum ENetKind : u32 {
  kNetRequestPickUp, kNetRequestPickUpResponse, kNetCreatePickUpRequest, kNetCreatePickUpResponse,
  kNetDestroyEntity, kNetLevelStatusChanged, kNetCreatePlayer, kNetEntityMovedNetwork, kNetShootResult,
  kNetDamageDone, kNetRespawnPlayer, kNetReload, kNetEntityCrouchChanged, kNetSwapWeapon,
  kNetResupplyRequest, kNetResupplyResponse, kNetRegisterNetworkProfile, kNetExplosion, kNetSyncEntitiesId,
  kNetPlayerStatusOnMigration, kNetEntityExposed, kNetRestoreHealth, kNetLevelLoadedProcessed,
  kNetProjectileStatus, kNetProjectileAttach, kNetReceiveDamage, kNetPlayerLost, kNetUpdateScoreBoard,
  kNetHostMigrationStatus, kNetEndMatch, kNetSetTimeLimit, kNetKillEmAll, kNetNetworkActionEvent,
  kNetKindCount
};
constexpr u16 kFirstNetMessageId = 201;

// Who may send a kind from another device. Host: only the match's host. Owner: the host, or the
// player owning the entity (or naming itself) in the field the kind acts on. Local: never from
// the network (the adapter makes these itself).
enum ENetAuthority : u8 { kNetFromHost, kNetFromOwner, kNetFromPlayer, kNetLocalOnly };

struct TNetKindInfo {
  const char* mName;   // the name registered with the session
  u32 mRecordSize;     // the wire size of the record (the raw form's length)
  ENetAuthority mAuthority;
};
const TNetKindInfo& GetNetKindInfo(ENetKind kind);


// Every kind but the weapon swap, whose name needs its own pair below.
#define QOZ_NET_CODEC_KINDS(X) \
  X(TMsgRequestPickUp) \
  X(TMsgRequestPickUpResponse) \
  X(TMsgCreatePickUpRequest) \
  X(TMsgCreatePickUpResponse) \
  X(TMsgDestroyEntity) \
  X(TMsgLevelStatusChanged) \
  X(TMsgCreatePlayer) \
  X(TMsgEntityMovedNetwork) \
  X(TMsgShootResult) \
  X(TMsgDamageDone) \
  X(TMsgRespawnPlayer) \
  X(TMsgReload) \
  X(TMsgEntityCrouchChanged) \
  X(TMsgResupplyRequest) \
  X(TMsgResupplyResponse) \
  X(TMsgRegisterNetworkProfile) \
  X(TMsgExplosion) \
  X(TMsgSyncEntitiesId) \
  X(TMsgPlayerStatusOnMigration) \
  X(TMsgEntityExposed) \
  X(TMsgRestoreHealth) \
  X(TMsgLevelLoadedProcessed) \
  X(TMsgProjectileStatus) \
  X(TMsgProjectileAttach) \
  X(TMsgReceiveDamage) \
  X(TMsgPlayerLost) \
  X(TMsgUpdateScoreBoard) \
  X(TMsgHostMigrationStatus) \
  X(TMsgEndMatch) \
  X(TMsgSetTimeLimit) \
  X(TMsgKillEmAll) \
  X(TMsgNetworkActionEvent)

#define QOZ_NET_CODEC_DECLARE(T)                        \
  u32 NetPack(const T& message, u8* out, u32 capacity); \
  bool NetUnpack(T& message, const u8* in, u32 length); \
  void SetWireDefaults(T& message);
QOZ_NET_CODEC_KINDS(QOZ_NET_CODEC_DECLARE)
#undef QOZ_NET_CODEC_DECLARE

// Into a record the caller prepared: a field the payload does not carry (or does not hold whole)
// keeps the caller's value. Bytes read; 0, the record untouched, for a payload Unpack refuses.
u32 NetDecodeInto(TMsgCreatePlayer& message, const u8* in, u32 length);
u32 NetDecodeInto(TMsgShootResult& message, const u8* in, u32 length);

// The weapon swap carries the new item's name after its 20 record bytes when the sender found one
// (name null or empty: none); the receiver reads it into a 64-byte buffer, terminator included.
constexpr u32 kSwapNameSize = 64;
u32 NetPack(const TMsgSwapWeapon& message, const char* itemName, u8* out, u32 capacity);
bool NetUnpack(TMsgSwapWeapon& message, char (&itemName)[kSwapNameSize], const u8* in, u32 length);
void SetWireDefaults(TMsgSwapWeapon& message);
// Without a name: the receiver keeps the sender's index.
inline u32 NetPack(const TMsgSwapWeapon& message, u8* out, u32 capacity) {
  return NetPack(message, nullptr, out, capacity);
}
inline bool NetUnpack(TMsgSwapWeapon& message, const u8* in, u32 length) {
  char name[kSwapNameSize];
  return NetUnpack(message, name, in, length);
}

// The score entry's 35-byte form.
void WalkScore(CWireStream& s, TScore& score);

}  // namespace qoz::game
