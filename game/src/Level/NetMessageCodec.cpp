#include "Level/NetMessageCodec.h"

#include <cstring>

#include "Data/GameMath.h"

namespace qoz::game {

// ---- the stream ----

bool CWireStream::Take(u32 n) {
  if (mSize - mPos >= n) return true;
  mPos = mSize;  // nothing after a field that is not all there
  return false;
}

void CWireStream::Put(const u8* bytes, u32 n) {
  for (u32 i = 0; i < n && mPos < mSize; ++i) mOut[mPos++] = bytes[i];
}

void CWireStream::U8(u8& v) {
  if (!IsReading()) return Put(&v, 1);
  if (Take(1)) v = mIn[mPos++];
}

void CWireStream::U16(u16& v) {
  if (!IsReading()) {
    const u8 b[2] = {u8(v), u8(v >> 8)};
    return Put(b, 2);
  }
  if (!Take(2)) return;
  v = u16(mIn[mPos] | (mIn[mPos + 1] << 8));
  mPos += 2;
}

void CWireStream::U32(u32& v) {
  if (!IsReading()) {
    const u8 b[4] = {u8(v), u8(v >> 8), u8(v >> 16), u8(v >> 24)};
    return Put(b, 4);
  }
  if (!Take(4)) return;
  v = u32(mIn[mPos]) | u32(mIn[mPos + 1]) << 8 | u32(mIn[mPos + 2]) << 16 | u32(mIn[mPos + 3]) << 24;
  mPos += 4;
}

void CWireStream::Half(float& v) {
  u16 h = 0;
  if (!IsReading()) ConvertFloatToHalf(&h, &v, 1);
  const u32 before = mPos;
  U16(h);
  if (IsReading() && mPos == before + 2) {
    ConvertHalfToFloat(&v, &h, 1);
    Check(v);
  }
}

void CWireStream::Id(qotNetInt64& v) {
  // Both words or neither: half an id is another player's.
  if (IsReading() && !Take(8)) return;
  U32(v.mLow);
  U32(v.mHigh);
}

void CWireStream::Placement(CPositionDesc& p) {
  if (!IsReading()) {
    mPos += CPositionDesc::Pack(p, mOut + mPos, mSize - mPos);
    return;
  }
  if (!Take(CPositionDesc::kPackedSize)) return;
  mPos += CPositionDesc::Unpack(p, mIn + mPos, CPositionDesc::kPackedSize);
  for (float v : {p.mPosition.x, p.mPosition.y, p.mPosition.z, p.mOrientation.x, p.mOrientation.y, p.mOrientation.z,
                  p.mOrientation.w})
    Check(v);
}

void CWireStream::Text(char* text, u32 size) {
  Bytes(reinterpret_cast<u8*>(text), size);
  if (IsReading() && size) text[size - 1] = 0;
}

void CWireStream::Bytes(u8* bytes, u32 size) {
  if (!IsReading()) return Put(bytes, size);
  if (!Take(size)) return;
  std::memcpy(bytes, mIn + mPos, size);
  mPos += size;
}

void CWireStream::Pad(u32 size) {
  if (!IsReading()) {
    for (u32 i = 0; i < size && mPos < mSize; ++i) mOut[mPos++] = 0;
    return;
  }
  if (Take(size)) mPos += size;
}

// ---- the kinds ----

namespace {

const TNetKindInfo gKinds[kNetKindCount] = {
    {"RequestPickUp", 8, kNetFromOwner},
    {"RequestPickUpResponse", 16, kNetFromHost},
    {"CreatePickUpRequest", 36, kNetFromOwner},
    {"CreatePickUpResponse", 96, kNetFromHost},
    {"DestroyEntity", 8, kNetFromHost},
    {"LevelStatusChanged", 16, kNetFromPlayer},
    {"CreatePlayer", 60, kNetFromHost},
    {"EntityMovedNetwork", 76, kNetFromOwner},
    {"ShootResult", 72, kNetFromOwner},
    {"DamageDone", 40, kNetFromOwner},
    {"RespawnPlayer", 8, kNetFromPlayer},
    {"Reload", 16, kNetFromOwner},
    {"EntityCrouchChanged", 8, kNetFromOwner},
    {"SwapWeapon", 20, kNetFromOwner},
    {"ResupplyRequest", 8, kNetFromOwner},
    {"ResupplyResponse", 8, kNetFromOwner},
    {"RegisterNetworkProfile", 12, kNetFromPlayer},
    {"Explosion", 36, kNetFromOwner},
    {"SyncEntitiesId", 8, kNetFromHost},
    {"PlayerStatusOnMigration", 316, kNetFromPlayer},
    {"EntityExposed", 16, kNetFromOwner},
    {"RestoreHealth", 8, kNetFromOwner},
    {"LevelLoadedProcessed", 12, kNetFromHost},
    {"ProjectileStatus", 36, kNetFromOwner},
    {"ProjectileAttach", 68, kNetFromOwner},
    {"ReceiveDamage", 36, kNetFromOwner},
    {"PlayerLost", 12, kNetLocalOnly},
    {"UpdateScoreBoard", 364, kNetFromPlayer},
    {"HostMigrationStatus", 16, kNetFromPlayer},
    {"EndMatch", 8, kNetFromHost},
    {"SetTimeLimit", 4, kNetFromHost},
    {"KillEmAll", 1, kNetFromHost},
    {"NetworkActionEvent", 56, kNetFromOwner},
};

// One field list per kind, for both directions. A false answer refuses the payload.
bool Walk(CWireStream& s, TMsgRequestPickUp& m) { return s.U32(m.mPickUpId), s.U32(m.mRequesterId), true; }
bool Walk(CWireStream& s, TMsgRequestPickUpResponse& m) {
  s.U32(m.mPickUpId), s.U32(m.mRequesterId), s.U8(m.mGranted), s.Pad(3), s.S32(m.mDropperId);
  return true;
}
bool Walk(CWireStream& s, TMsgCreatePickUpRequest& m) {
  s.U32(m.mKillerId), s.U32(m.mVictimId), s.U32(m.mWeaponIndex), s.S16(m.mDogTags), s.S16(m.mKillerFaction);
  s.S16(m.mVictimFaction), s.Pad(2), s.Vec(m.mPosition), s.F32(m.mHeading);
  return true;
}
bool Walk(CWireStream& s, TMsgCreatePickUpResponse& m) {
  s.Text(m.mDescName, TMsgCreatePickUpResponse::kNameSize), s.U32(m.mEntityId), s.Vec(m.mPosition);
  s.F32(m.mHeading), s.S16(m.mFaction), s.Pad(2), s.U32(m.mDropperId), s.F32(m.mLife);
  return true;
}
bool Walk(CWireStream& s, TMsgDestroyEntity& m) { return s.S32(m.mEntityId), s.S32(m.mEntityType), true; }
bool Walk(CWireStream& s, TMsgLevelStatusChanged& m) {
  s.S32(m.mStatus), s.Id(m.mNetId), s.Null(m.mLevel);
  return true;
}
bool Walk(CWireStream& s, TMsgCreatePlayer& m) {
  s.Id(m.mPlayerId), s.U32(m.mEntityId), s.F32(m.mInitialLife), s.U8(m.mFlag), s.Placement(m.mPlacement);
  return true;
}

// Presence-coded: a value travels only when it is not its default.
bool Walk(CWireStream& s, TMsgEntityMovedNetwork& m) {
  s.U32(m.mEntityId), s.S16(m.mSequence);
  float* values[6] = {&m.mVelocity.x, &m.mVelocity.y, &m.mVelocity.z, &m.mDisplacement.x, &m.mDisplacement.y, &m.mDisplacement.z};
  u8 presence = 0;
  if (!s.IsReading()) {
    // A bit promises its half: a component with no room left after the flags byte is not claimed.
    u32 room = s.GetRemaining() > 0 ? s.GetRemaining() - 1 : 0;
    for (int i = 0; i < 6; ++i)
      if (*values[i] != 0.0f && room >= 2) presence |= u8(1u << i), room -= 2;
  }
  s.U8(presence);
  for (int i = 0; i < 6; ++i)
    if (presence & (1u << i)) s.Half(*values[i]);
  s.Placement(m.mPlacement);
  return true;
}

bool Walk(CWireStream& s, TMsgShootResult& m) {
  enum : u16 { kFirer = 0x1, kTarget = 0x2, kDamage = 0x4, kPoint = 0x8, kOrigin = 0x10, kNormal = 0x20,
               kProjectile = 0x40, kPart = 0x80, kWeapon = 0x100, kHit = 0x400, kFlag = 0x800 };
  const auto any = [](const GVec3<float>& v) { return v.x != 0.0f || v.y != 0.0f || v.z != 0.0f; };
  u16 presence = 0;
  if (!s.IsReading()) {
    if (m.mFirerId != -1) presence |= kFirer;
    if (m.mTargetId != -1) presence |= kTarget;
    if (m.mDamage != 0.0f) presence |= kDamage;
    if (any(m.mPoint)) presence |= kPoint;
    if (any(m.mOrigin)) presence |= kOrigin;
    if (any(m.mNormal)) presence |= kNormal;
    if (m.mProjectileId != -1) presence |= kProjectile;
    if (m.mHitPart != -1) presence |= kPart;
    if (m.mWeaponIndex != -1) presence |= kWeapon;
    if (m.mHitState != -1) presence |= kHit;
    if (m.mPrimary) presence |= kFlag;
  }
  const u32 before = s.GetPos();
  s.U16(presence);
  // The bit is written whenever the flag is set, so a word without it means a clear flag. The hit
  // reference never travels: it stays what the receiver had (null from the wire defaults).
  if (s.IsReading() && s.GetPos() == before + 2) m.mPrimary = (presence & kFlag) != 0;
  if (presence & kFirer) s.S32(m.mFirerId);
  if (presence & kTarget) s.S32(m.mTargetId);
  if (presence & kDamage) s.Half(m.mDamage);
  if (presence & kPoint) s.HalfVec(m.mPoint);
  if (presence & kOrigin) s.HalfVec(m.mOrigin);
  if (presence & kNormal) s.HalfVec(m.mNormal);
  if (presence & kProjectile) s.S32(m.mProjectileId);
  if (presence & kPart) s.S32(m.mHitPart);
  if (presence & kWeapon) s.S32(m.mWeaponIndex);
  if (presence & kHit) s.S32(m.mHitState);
  return true;
}

bool Walk(CWireStream& s, TMsgDamageDone& m) {
  // Only the first 40 bytes travel: the raw damage and the two factors stay on the device.
  s.U32(m.mAttackerId), s.Vec(m.mVector), s.S32(m.mVictimId), s.F32(m.mLife), s.F32(m.mDamage);
  s.S32(m.mSourceIndex), s.S32(m.mExtra), s.Bool(m.mExplosion), s.Pad(3);
  return true;
}
bool Walk(CWireStream& s, TMsgRespawnPlayer& m) { return s.Id(m.mPlayerId), true; }
bool Walk(CWireStream& s, TMsgReload& m) {
  s.S32(m.mFrames), s.S32(m.mState), s.S32(m.mEntityId), s.S32(m.mValue);
  return true;
}
bool Walk(CWireStream& s, TMsgEntityCrouchChanged& m) { return s.U32(m.mEntityId), s.U8(m.mCrouching), s.Pad(3), true; }
bool WalkSwap(CWireStream& s, TMsgSwapWeapon& m) {
  s.S32(m.mFrames), s.S32(m.mState), s.S32(m.mEntityId), s.S32(m.mOldItem), s.S32(m.mNewItem);
  return true;
}
bool Walk(CWireStream& s, TMsgResupplyRequest& m) { return s.U32(m.mRequesterId), s.U32(m.mSupplierId), true; }
bool Walk(CWireStream& s, TMsgResupplyResponse& m) { return s.U32(m.mRequesterId), s.U32(m.mSupplierId), true; }
bool Walk(CWireStream& s, TMsgRegisterNetworkProfile& m) {
  if (s.IsReading()) m.mProfile = nullptr;
  return s.Id(m.mPlayerId), true;
}
bool Walk(CWireStream& s, TMsgExplosion& m) {
  s.S32(m.mEntityId), s.U32(m.mResponsibleId), s.Vec(m.mPosition), s.F32(m.mInnerRadius);
  s.F32(m.mOuterRadius), s.F32(m.mDamage), s.U32(m.mValue);
  return true;
}
bool Walk(CWireStream& s, TMsgSyncEntitiesId& m) {
  return s.U32(m.mId), s.S32(m.mNextNumber), true;
}

bool Walk(CWireStream& s, TMsgPlayerStatusOnMigration& m) {
  using T = TMsgPlayerStatusOnMigration;
  u32 presence = m.mPresence;
  s.U32(presence);
  if (s.IsReading()) m.mPresence = presence;
  if (presence & T::kPlayerId) s.Id(m.mPlayerId);
  if (presence & T::kScore) WalkScore(s, m.mScore);
  if (presence & T::kValue) s.U32(m.mValue);
  if (presence & T::kStartTime) s.U32(m.mStartTimeMs);
  if (presence & T::kBlock) {
    u32 size = m.mBlockSize > T::kBlockSize ? T::kBlockSize : m.mBlockSize;
    const u32 before = s.GetPos();
    s.U32(size);
    if (s.IsReading()) {
      if (s.GetPos() != before + 4) return true;
      if (size > T::kBlockSize) return false;
      m.mBlockSize = size <= s.GetRemaining() ? size : 0;
      if (!m.mBlockSize) return true;
    }
    s.Bytes(m.mBlock, size);
  }
  return true;
}

bool Walk(CWireStream& s, TMsgEntityExposed& m) {
  return s.S32(m.mKind), s.U32(m.mEntityId), s.S32(m.mDurationMs), s.U32(m.mExposerId), true;
}
bool Walk(CWireStream& s, TMsgRestoreHealth& m) { return s.U32(m.mEntityId), s.F32(m.mAmount), true; }
bool Walk(CWireStream& s, TMsgLevelLoadedProcessed& m) { return s.Id(m.mPlayerId), s.Null(m.mData), true; }
bool Walk(CWireStream& s, TMsgProjectileStatus& m) {
  s.S32(m.mEntityId), s.HalfVec(m.mPosition), s.HalfVec(m.mVelocity), s.U16(m.mTicksToExplode);
  s.U16(m.mActivationTicks), s.S32(m.mDescIndex);
  return true;
}
bool Walk(CWireStream& s, TMsgProjectileAttach& m) {
  s.S32(m.mProjectileId), s.S32(m.mTargetId), s.Text(m.mNode, TMsgProjectileAttach::kNodeSize), s.Vec(m.mPosition);
  s.F32(m.mRotation.x), s.F32(m.mRotation.y), s.F32(m.mRotation.z), s.F32(m.mRotation.w);
  return true;
}
bool Walk(CWireStream& s, TMsgReceiveDamage& m) {
  s.S32(m.mAttackerId), s.S32(m.mVictimId), s.Vec(m.mPoint), s.F32(m.mDamage), s.S32(m.mWeaponIndex);
  s.S32(m.mHitPart);
  u8 flag = m.mFlag ? 1 : 0;
  s.U8(flag), s.Pad(3);
  if (s.IsReading()) m.mFlag = flag != 0;
  return true;
}
bool Walk(CWireStream& s, TMsgPlayerLost& m) { return s.Id(m.mPlayerId), s.U8(m.mFlag), s.Pad(3), true; }
bool Walk(CWireStream& s, TMsgUpdateScoreBoard& m) {
  u32 count = m.mCount > TMsgUpdateScoreBoard::kMaxScores ? TMsgUpdateScoreBoard::kMaxScores : m.mCount;
  const u32 before = s.GetPos();
  s.U32(count);
  if (s.IsReading()) {
    if (s.GetPos() != before + 4) return true;
    if (count > TMsgUpdateScoreBoard::kMaxScores) return false;
    // Entries travel whole: a count the bytes cannot hold is cut to the whole entries they do hold,
    // never made up with default entries (a default entry reads as the team bucket's id).
    const u32 whole = s.GetRemaining() / TScore::kPackedSize;
    if (count > whole) count = whole;
    m.mCount = count;
  }
  for (u32 i = 0; i < count; ++i) WalkScore(s, m.mScores[i]);
  return true;
}
bool Walk(CWireStream& s, TMsgHostMigrationStatus& m) {
  return s.Id(m.mHostId), s.U32(m.mStage), s.U8(m.mLocalHost), s.Pad(3), true;
}
bool Walk(CWireStream& s, TMsgEndMatch& m) { return s.S32(m.mReason), s.S32(m.mMatchTimeMs), true; }
bool Walk(CWireStream& s, TMsgSetTimeLimit& m) { return s.S32(m.mElapsedSeconds), true; }
bool Walk(CWireStream& s, TMsgKillEmAll& m) { return s.U8(m.mValue), true; }
bool Walk(CWireStream& s, TMsgNetworkActionEvent& m) {
  s.U32(m.mEntityId), s.U32(m.mKind), s.U8(m.mFlag), s.U32(m.mValue), s.Placement(m.mPlacement);
  return true;
}

// The records' own defaults are the wire's, except where the landed record starts elsewhere.
template <class T>
void WireDefaults(T& message) {
  message = T();
}
void WireDefaults(TMsgReload& message) {
  message = TMsgReload();
  message.mState = -1;
  message.mValue = -1;
}
void WireDefaults(TMsgSyncEntitiesId& message) {
  message = TMsgSyncEntitiesId();
  message.mId = 0xFFFFFFFFu;
  message.mNextNumber = -1;
}
void WireDefaults(TMsgEndMatch& message) {
  message = TMsgEndMatch();
  message.mReason = -1;
}

template <class T>
u32 Pack(const T& message, u8* out, u32 capacity) {
  CWireStream s(out, capacity);
  T copy = message;
  Walk(s, copy);
  return s.GetPos();
}

template <class T>
bool Unpack(T& message, const u8* in, u32 length) {
  SetWireDefaults(message);
  CWireStream s(in, length);
  T read = message;
  if (!Walk(s, read) || s.HasNonFinite()) return false;
  message = read;
  return true;
}

template <class T>
u32 DecodeInto(T& message, const u8* in, u32 length) {
  CWireStream s(in, length);
  T read = message;
  if (!Walk(s, read) || s.HasNonFinite()) return 0;
  message = read;
  return s.GetPos();
}

}  // namespace

u32 NetDecodeInto(TMsgCreatePlayer& message, const u8* in, u32 length) { return DecodeInto(message, in, length); }
u32 NetDecodeInto(TMsgShootResult& message, const u8* in, u32 length) { return DecodeInto(message, in, length); }

void WalkScore(CWireStream& s, TScore& score) {
  s.Id(score.mPlayerId), s.U32(score.mEntityId), s.U32(score.mChanged), s.S16(score.mFaction), s.U8(score.mLocal);
  s.S32(score.mScore), s.S32(score.mKills), s.S32(score.mDeaths), s.S32(score.mDogtags);
}

const TNetKindInfo& GetNetKindInfo(ENetKind kind) { return gKinds[kind < kNetKindCount ? u32(kind) : 0u]; }

#define QOZ_NET_CODEC_DEFINE(T)                                                                     \
  u32 NetPack(const T& message, u8* out, u32 capacity) { return Pack(message, out, capacity); }    \
  bool NetUnpack(T& message, const u8* in, u32 length) { return Unpack(message, in, length); }     \
  void SetWireDefaults(T& message) { WireDefaults(message); }
QOZ_NET_CODEC_KINDS(QOZ_NET_CODEC_DEFINE)
#undef QOZ_NET_CODEC_DEFINE

void SetWireDefaults(TMsgSwapWeapon& message) {
  message = TMsgSwapWeapon();
  message.mState = -1;
}

u32 NetPack(const TMsgSwapWeapon& message, const char* itemName, u8* out, u32 capacity) {
  CWireStream s(out, capacity);
  TMsgSwapWeapon copy = message;
  WalkSwap(s, copy);
  u32 length = itemName ? u32(std::strlen(itemName)) : 0;
  if (message.mNewItem != -1 && length) {
    // A name the receiver could not hold is not sent: the receiver keeps the index.
    if (length >= kSwapNameSize) return s.GetPos();
    s.U32(length);
    s.Bytes(reinterpret_cast<u8*>(const_cast<char*>(itemName)), length);
  }
  return s.GetPos();
}

bool NetUnpack(TMsgSwapWeapon& message, char (&itemName)[kSwapNameSize], const u8* in, u32 length) {
  itemName[0] = 0;
  TMsgSwapWeapon read;
  SetWireDefaults(read);
  CWireStream s(in, length);
  WalkSwap(s, read);
  u32 size = 0;
  const u32 before = s.GetPos();
  s.U32(size);
  if (s.GetPos() == before + 4) {
    if (size >= kSwapNameSize || size > s.GetRemaining()) return false;
    s.Bytes(reinterpret_cast<u8*>(itemName), size);
    itemName[size] = 0;
  }
  message = read;
  return true;
}

}  // namespace qoz::game
