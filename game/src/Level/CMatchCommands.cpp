#include "Level/CMatchCommands.h"

#include <cmath>

#include "Data/DataReaders.h"
#include "Data/StatIds.h"
#include "Entities/CEntity.h"
#include "Entities/CMotor.h"
#include "Entities/ComponentMessages.h"
#include "Level/CEntityMgr.h"
#include "Level/CLevel.h"
#include "Level/CMatchController.h"
#include "Level/CNetAdapter.h"
#include "Level/MatchControllerInternal.h"
#include "Level/NetMessages.h"
#include "gut/CGameStates.h"
#include "qot/debug/CTextWriter.h"
#include "qot/ptable/CPropTable.h"
#include "res/resLock.h"

namespace qoz::game {

namespace {

const qot::HashStringNS& ResupplyName() {
  static const qot::HashStringNS name("Resupply");
  return name;
}
const qot::HashStringNS& DamageName() {
  static const qot::HashStringNS name("Damage");
  return name;
}
const qot::HashStringNS& RespawnName() {
  static const qot::HashStringNS name("Respawn");
  return name;
}
const qot::HashStringNS& EndMatchName() {
  static const qot::HashStringNS name("EndMatch");
  return name;
}

// An entity of the level named by a whole number (its id) or by its name.
CEntity* NamedEntity(CLevel* level, const resLock& which) {
  CEntityMgr* entities = level ? level->GetEntityMgr() : nullptr;
  if (!entities) return nullptr;
  switch (which.GetType()) {
    case res::TYPE_UINT: return entities->FindEntity(s32(which.GetUInt()));
    case res::TYPE_INT: return entities->FindEntity(which.GetInt());
    case res::TYPE_ID: return entities->FindEntityByName(which.GetId().c_str());
    case res::TYPE_STRING: return entities->FindEntityByName(which.GetString());
    default: return nullptr;
  }
}

}  // namespace

CMatchCommands::~CMatchCommands() {
  if (mRegistered) gut::UnregisterCommand(this);
}

void CMatchCommands::Register() {
  gut::RegisterCommand(ResupplyName(), this);
  gut::RegisterCommand(DamageName(), this);
  gut::RegisterCommand(RespawnName(), this);
  gut::RegisterCommand(EndMatchName(), this);
  mRegistered = true;
}

void CMatchCommands::ExecuteCommand(const qot::HashStringNS& name, const resLock& arguments, qot::CTextWriter& writer) {
  if (mController->GetMatchState() != CMatchController::kMatchRunning) {
    writer.WriteError("the match is not running");
    return;
  }
  if (name == ResupplyName()) Resupply(arguments, writer);
  else if (name == DamageName()) Damage(arguments, writer);
  else if (name == RespawnName()) Respawn(writer);
  else if (name == EndMatchName()) EndMatch(writer);
}

void CMatchCommands::GetCommandHelp(const qot::HashStringNS& name, qot::CTextWriter& writer) {
  if (name == ResupplyName())
    writer.WriteLine("Resupply [.supplier <entity id>]: the local player asks for a resupply, of the entity given or "
                     "of the first player of another device");
  else if (name == DamageName())
    writer.WriteLine("Damage .entity <name or id> [.amount <points>]: the local player deals damage to an entity "
                     "(its whole life unless given)");
  else if (name == RespawnName())
    writer.WriteLine("Respawn: the local player gives up his life unless he is dead, and asks for his respawn at once");
  else if (name == EndMatchName())
    writer.WriteLine("EndMatch: the match ends now, as its developer trigger TARVOCK_Develop_MatchEnd ends it");
}

void CMatchCommands::Resupply(const resLock& arguments, qot::CTextWriter& writer) {
  CMatchController::TPlayer* local = mController->GetLocalPlayer();
  if (!local || local->mEntityId == -1) {
    writer.WriteError("no local player");
    return;
  }
  s32 supplier = -1;
  const char* supplierName = "";
  const resLock given = arguments.DictFind("supplier");
  if (given.GetType() == res::TYPE_UINT || given.GetType() == res::TYPE_INT) {
    supplier = given.GetInt();
  } else {
    // The session's players are the devices' own; the host's bots are none of them.
    dtl::vector<qotNetInt64> devices;
    CNetAdapter::Get()->CollectPlayerIds(&devices);
    for (const qotNetInt64& id : devices) {
      const CMatchController::TPlayer* player = mController->FindPlayer(id);
      const CEntity* entity = player ? player->mEntity.Get() : nullptr;
      if (player && player != local && entity) {
        supplier = entity->mId;
        supplierName = entity->mName;
        break;
      }
    }
  }
  CLevel* level = mController->GetLevel();
  if (supplier == -1 || !level) {
    writer.WriteError("no player of another device to ask");
    return;
  }
  TMsgResupplyRequest request;
  request.mRequesterId = u32(local->mEntityId);
  request.mSupplierId = u32(supplier);
  level->GetLevelChannel()->SendMessage(request);
  writer.WriteLine("entity %d asked entity %d%s%s for a resupply", local->mEntityId, supplier, supplierName[0] ? " " : "",
                   supplierName);
}

void CMatchCommands::Damage(const resLock& arguments, qot::CTextWriter& writer) {
  CMatchController::TPlayer* local = mController->GetLocalPlayer();
  CEntity* attacker = local ? local->mEntity.Get() : nullptr;
  if (!attacker) {
    writer.WriteError("no local player");
    return;
  }
  CLevel* level = mController->GetLevel();
  CEntity* victim = NamedEntity(level, arguments.DictFind("entity"));
  if (!victim) {
    writer.WriteError("no such entity");
    return;
  }
  const resLock amount = arguments.DictFind("amount");
  float damage = victim->GetStat(STAT_LIFE, 0.0f);
  if (amount.GetType() == res::TYPE_FLOAT) damage = amount.GetFloat();
  else if (amount.GetType() == res::TYPE_UINT) damage = float(amount.GetUInt());
  if (!std::isfinite(damage) || damage <= 0.0f) {
    writer.WriteError("no damage to deal");
    return;
  }
  TMsgReceiveDamage hit;
  hit.mAttackerId = attacker->mId;
  hit.mVictimId = victim->mId;
  if (const CMotor* motor = victim->GetComponent<CMotor>()) hit.mPoint = motor->GetPosition().mPosition;
  hit.mDamage = damage;
  const s32 victimId = victim->mId;
  level->GetLevelChannel()->SendMessage(hit);
  writer.WriteLine("entity %d dealt %g damage to entity %d", hit.mAttackerId, double(damage), victimId);
}

void CMatchCommands::Respawn(qot::CTextWriter& writer) {
  CMatchController::TPlayer* local = mController->GetLocalPlayer();
  CLevel* level = mController->GetLevel();
  if (!local || !level) {
    writer.WriteError("no local player");
    return;
  }
  CEntity* entity = local->mEntity.Get();
  const bool alive = entity && entity->GetStat(STAT_LIFE, 0.0f) > 0.0f;
  if (alive) match::PostActionEvent(entity, match::kEventSuicide);
  const qotNetInt64 id = local->mId;
  TMsgRespawnPlayer respawn;
  respawn.mPlayerId = id;
  level->GetLevelChannel()->SendMessage(respawn);
  writer.WriteLine("the local player %sasked for his respawn", alive ? "gave up his life and " : "");
}

// The match module owns the end (the host declares it, a client asks the host): its developer trigger
// is the one way in from here.
void CMatchCommands::EndMatch(qot::CTextWriter& writer) {
  CGameStates* states = GetGameStatesService();
  gut::CStateGraph* graph = states ? states->GetRootGraph() : nullptr;
  if (!graph || !graph->ExecuteTrigger(qot::HashStringNS("TARVOCK_Develop_MatchEnd"), CPropTable())) {
    writer.WriteError("the match module's trigger is not there");
    return;
  }
  writer.WriteLine("the match was ended");
}

}  // namespace qoz::game
