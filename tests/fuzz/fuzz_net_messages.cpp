// The replicated game messages as a peer sends them: the first byte picks the kind (in the
// adapter's registration order), the rest is the payload. Each decoded record is packed again,
// which must fit the adapter's scratch buffer and read back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "Level/NetMessageCodec.h"

namespace {
using namespace qoz;
using namespace qoz::game;

template <class T>
void Run(const u8* data, u32 size) {
  T message;
  if (!NetUnpack(message, data, size)) return;
  static u8 out[2048];
  const u32 n = NetPack(message, out, sizeof out);
  if (n > sizeof out) std::abort();
  // A record read from a peer is one this device can send on. (Its bytes may differ from the
  // peer's: a value sent with its default is left out, a direction is normalised again.)
  T back;
  if (!NetUnpack(back, out, n)) std::abort();
}

using TRun = void (*)(const u8*, u32);
const TRun kRuns[] = {
    Run<TMsgRequestPickUp>,         Run<TMsgRequestPickUpResponse>,   Run<TMsgCreatePickUpRequest>,
    Run<TMsgCreatePickUpResponse>,  Run<TMsgDestroyEntity>,           Run<TMsgLevelStatusChanged>,
    Run<TMsgCreatePlayer>,          Run<TMsgEntityMovedNetwork>,      Run<TMsgShootResult>,
    Run<TMsgDamageDone>,            Run<TMsgRespawnPlayer>,           Run<TMsgReload>,
    Run<TMsgEntityCrouchChanged>,   Run<TMsgSwapWeapon>,              Run<TMsgResupplyRequest>,
    Run<TMsgResupplyResponse>,      Run<TMsgRegisterNetworkProfile>,  Run<TMsgExplosion>,
    Run<TMsgSyncEntitiesId>,        Run<TMsgPlayerStatusOnMigration>, Run<TMsgEntityExposed>,
    Run<TMsgRestoreHealth>,         Run<TMsgLevelLoadedProcessed>,    Run<TMsgProjectileStatus>,
    Run<TMsgProjectileAttach>,      Run<TMsgReceiveDamage>,           Run<TMsgPlayerLost>,
    Run<TMsgUpdateScoreBoard>,      Run<TMsgHostMigrationStatus>,     Run<TMsgEndMatch>,
    Run<TMsgSetTimeLimit>,          Run<TMsgKillEmAll>,               Run<TMsgNetworkActionEvent>,
};
static_assert(sizeof(kRuns) / sizeof(kRuns[0]) == kNetKindCount);

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 4096) return 0;
  kRuns[data[0] % kNetKindCount](data + 1, u32(size - 1));
  // The weapon swap's name, read on its own.
  char name[kSwapNameSize];
  TMsgSwapWeapon swap;
  if (NetUnpack(swap, name, data + 1, u32(size - 1)) && std::strlen(name) >= kSwapNameSize) std::abort();
  CPositionDesc placement;
  CPositionDesc::Unpack(placement, data + 1, u32(size - 1));
  return 0;
}
