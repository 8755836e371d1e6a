#pragma once
// What the match controller's source files share: the send helpers over the network adapter and the
// action events the controller posts on entities. Only the controller's own sources include it.
#include "Entities/CEntity.h"
#include "Entities/ComponentMessages.h"
#include "Level/CMatchController.h"
#include "Level/CNetAdapter.h"

namespace qoz::game::match {

// Sends to all carry the session's option word 16 (the adapter's state mask of playing peers),
// except a newly joined player's announcement.
constexpr u32 kSendToAllOption = 16;
static_assert(kSendToAllOption == CNetAdapter::kMatchStateMask);

// Action events by their index in the event table.
constexpr s32 kEventReloadWeapon = 8;
constexpr s32 kEventCrouched = 12;
constexpr s32 kEventStoodUp = 13;
constexpr s32 kEventSwapWeaponDown = 22;
constexpr s32 kEventSwapWeaponUp = 23;
constexpr s32 kEventPlayerReady = 33;
constexpr s32 kEventEntityCreatedServer = 43;
constexpr s32 kEventEntityCreatedClient = 44;
constexpr s32 kEventSuicide = 58;
constexpr s32 kEventAttractPickup = 70;

inline void PostActionEvent(CEntity* entity, s32 event, s32 value = -1, const CPositionDesc& at = CPositionDesc()) {
  if (!entity) return;
  TMsgActionEvent message;
  message.mEvent = event;
  message.mPlacement = at;
  message.mValue = value;
  entity->mChannel.SendMessage(message);
}

}  // namespace qoz::game::match

namespace qoz::game {

template <class T>
void CMatchController::SendToAll(const T& message, u32 option) {
  if (mNetAdapter) mNetAdapter->BroadcastMessage(message, true, option);
}

template <class T>
void CMatchController::SendTo(const qotNetInt64& id, const T& message) {
  if (mNetAdapter) mNetAdapter->SendMessageToPlayer(id, message, true, 0);
}

}  // namespace qoz::game
