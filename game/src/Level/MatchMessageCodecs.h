#pragma once
// The match's own calls into the wire forms of a player's creation and a shot's result: the same
// bytes the network adapter sends (NetMessageCodec.h), with the sizes of the buffers given by the
// caller. Encoding cuts at the capacity and answers the bytes written. Decoding reads into a record
// the caller has prepared (the adapter fills the ids with -1 first): what the payload does not
// carry keeps the caller's value; it answers the bytes read, 0 for a null record or source and for
// a payload that holds an infinite or NaN float (the record is then left untouched).
#include "Entities/CEntityDesc.h"
#include "Entities/CEntityDescLibrary.h"
#include "Entities/CProjectileDesc.h"
#include "Level/NetMessages.h"

namespace qoz::game {

struct TMsgShootResult;

// 8 id, 4 entity id, 4 life, 1 flags, 20 placement.
constexpr u32 kCreatePlayerWireSize = 37;

u32 EncodeCreatePlayer(u8* destination, u32 capacity, const TMsgCreatePlayer* message);
u32 DecodeCreatePlayer(TMsgCreatePlayer* out, const u8* source, u32 length);
u32 EncodeShootResult(u8* destination, u32 capacity, const TMsgShootResult* message);
u32 DecodeShootResult(TMsgShootResult* out, const u8* source, u32 length);

// The description index of the weapon that launched the exploding entity (its projectile
// description's "launcher"); -1 when the explosion names no description, the description is no
// projectile, or no description has the launcher's name. Inline: the actions below the level use it.
inline s32 GetLauncherDescIndex(const TMsgExplosion* explosion) {
  if (!explosion || s32(explosion->mValue) < 0) return -1;
  const CEntityDescLibrary* library = CEntityDescLibrary::Get();
  const CEntityDesc* desc = library ? library->GetDesc(s32(explosion->mValue)) : nullptr;
  const CProjectileDesc* projectile = desc ? desc->GetComponent<CProjectileDesc>() : nullptr;
  return projectile ? projectile->GetLauncherIndex() : -1;
}

}  // namespace qoz::game
