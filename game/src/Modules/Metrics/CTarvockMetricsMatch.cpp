// The collector's match, experience, level, mission, tournament-prize, invitation, lobby and
// social-network events, and the subscriptions that feed them and the screen events.
#include "App/AppMessages.h"
#include "Modules/Match/CMatchStatsModule.h"
#include "Modules/Profile/CProfilesGameModule.h"
#include "Modules/Match/CScoreBoardModule.h"
#include "Modules/Profile/CPlayerProgressionModule.h"
#include "Modules/Metrics/CTarvockMetrics.h"
#include "Modules/Metrics/CTarvockMetricsData.h"
#include "Modules/Match/MatchSessionMessages.h"
#include "Modules/Missions/MissionMessages.h"
#include "Modules/Match/ScoreBoardMessages.h"
#include "Modules/Script/ScriptFunctionSupport.h"
#include "Data/CStatsTable.h"
#include "Data/EventQueries.h"
#include "Data/MatchNames.h"
#include "Data/StatIds.h"
#include "Data/StatsMessages.h"
#include "Entities/CEntity.h"
#include "Entities/CEntityDesc.h"
#include "Entities/CEntityDescLibrary.h"
#include "Entities/EntityMessages.h"
#include "Entities/EntityTypes.h"
#include "Actions/ActionMessages.h"
#include "FrontEnd/MainMenuMessages.h"
#include "Game/CChannel.h"
#include "GuiControls/CSkillGridView.h"
#include "Hud/HudMessages.h"
#include "Level/CBotManager.h"
#include "Level/CLevel.h"
#include "Level/LevelMessages.h"
#include "Level/NetMessages.h"
#include "MatchConfig/MatchConfigMessages.h"
#include "Missions/CMissionGameModule.h"
#include "Missions/CObjective.h"
#include "Missions/CObjectiveInfo.h"
#include "Profile/CPlayerProfile.h"
#include "Profile/CPlayerProgression.h"
#include "Profile/EquipmentSlotTypes.h"
#include "Profile/ProfileMessages.h"
#include "Profile/ProfileTypes.h"
#include "Shop/CShopDesc.h"
#include "Shop/CShopInventory.h"
#include "gut/CGameStates.h"
#include "gut/GuiServices.h"
#include "Data/DataReaders.h"
#include "gut/CSettings.h"
#include "sal/crt.h"

namespace qoz::game {

namespace {

using NS = qot::HashStringNS;

struct TMatchKind {
  s32 mGameMode = -1;
  s32 mMatchMode = -1;
};

TMatchKind QueryMatchKind(CChannel* application) {
  TMatchKind kind;
  kind.mMatchMode = metrics::QueryMatchMode(application, &kind.mGameMode);
  return kind;
}

const char* GameTypeText(const TMatchKind& kind) {
  if (kind.mGameMode == GAME_MODE_SINGLEPLAYER) return "Singleplayer";
  return kind.mMatchMode == MATCH_MODE_DEATHMATCH ? "Free For All" : "Team Versus";
}

const char* ShortTypeCode(const TMatchKind& kind) {
  if (kind.mGameMode == GAME_MODE_SINGLEPLAYER) return "SP";
  if (kind.mGameMode == GAME_MODE_MULTIPLAYER) return kind.mMatchMode == MATCH_MODE_DEATHMATCH ? "FFA" : "TV";
  return "unknown";
}

const CShopDesc* ItemById(s32 id) {
  return id == -1 ? nullptr : CShopInventory::Get()->FindItemById(u32(id));
}

// The match's settings value of an item-named key ("%s times bought"); a name too long for the
// store's key is cut, never overrun.
NS ItemKey(const char* format, const char* name) {
  char key[CTarvockMetrics::kMaxSettingsKey];
  sal::SPrintf(key, s32(sizeof key), format, name ? name : "");
  return NS(key);
}

float StatOf(const CPlayerProfile* profile, const char* stat) {
  return profile ? profile->GetStat(GetStatId(stat), 0.0f) : 0.0f;
}

float MatchStat(const char* stat) {
  const CMatchStatsModule* stats = script::FindPresent<CMatchStatsModule>();
  return stats ? stats->GetStat(stat) : 0.0f;
}

// The name of the weapon's shop item, by the template of the description that dealt the blow.
const char* WeaponItemName(s32 descIndex) {
  const CEntityDescLibrary* library = descIndex >= 0 ? CEntityDescLibrary::Get() : nullptr;
  const CEntityDesc* desc = library ? library->GetDesc(descIndex) : nullptr;
  const CShopDesc* item = desc ? CShopInventory::Get()->FindItemByEntityTemplate(desc->GetName()) : nullptr;
  return item && item->GetName() ? item->GetName() : "unknown";
}

// The mission of the slot's running objective; null for an empty slot.
const CObjectiveInfo* SlotMission(const CMissionGameModule* missions, s32 slot) {
  const CObjective* objective = missions ? missions->GetActiveMission(slot) : nullptr;
  return objective ? objective->GetDescription() : nullptr;
}

// Whole seconds a mission has been running; a start stamped after now (the clock was set back) or
// never stamped counts as none rather than wrapping to years.
u32 SecondsActive(u64 now, u32 start) {
  if (start == 0 || now < start) return 0;
  const u64 secs = now - start;
  return secs > 0xFFFFFFFFu ? 0xFFFFFFFFu : u32(secs);
}

}  // namespace

// ---- subscriptions ------------------------------------------------------------------------------

void CTarvockMetrics::RegisterEventSubscriptions() {
  CChannel* app = mData ? mData->mAppChannel.Get() : nullptr;
  if (!app) return;
  app->RegisterCallback<TMsgLevelStatusChanged>(this, &CTarvockMetrics::OnLevelStatusChanged);
  app->RegisterCallback<TMsgUpdateScoreBoard>(this, &CTarvockMetrics::OnUpdateScoreBoard);
  app->RegisterCallback<TMsgEndMatch>(this, &CTarvockMetrics::OnEndMatch);
  app->RegisterCallback<TMsgFinishedMatchResults>(this, &CTarvockMetrics::OnFinishedMatchResults);
  app->RegisterCallback<TMsgEquipResponse>(this, &CTarvockMetrics::OnEquipResponse);
  app->RegisterCallback<TMsgPlayerProfileSet>(this, &CTarvockMetrics::OnPlayerProfileSet);
  app->RegisterCallback<TMsgPlayerLevelUp>(this, &CTarvockMetrics::OnPlayerLevelUp);
  app->RegisterCallback<TMsgSkillTreeLoaded>(this, &CTarvockMetrics::OnSkillTreeLoadedMsg);
  app->RegisterCallback<TMsgMissionEvent>(this, &CTarvockMetrics::OnMissionEvent);
  app->RegisterCallback<TMsgClaimableItemResult>(this, &CTarvockMetrics::OnClaimableItemResult);
  app->RegisterCallback<TMsgEventResult>(this, &CTarvockMetrics::OnEventResult);
  app->RegisterCallback<TMsgPauseGame>(this, &CTarvockMetrics::OnPauseGame);
  app->RegisterCallback<TMsgSetEquipmentSlotFilter>(this, &CTarvockMetrics::OnSetEquipmentSlotFilter);
  app->RegisterCallback<TMsgCoinsAdded>(this, &CTarvockMetrics::OnWalletCoinsAdded);
  app->RegisterCallback<TMsgSendInvitation>(this, &CTarvockMetrics::OnSendInvitation);
  mData->mChannel.RegisterCallback<TMsgStatChanged>(this, &CTarvockMetrics::OnStatChanged);
}

void CTarvockMetrics::ListenOnLevel(CChannel* level) {
  Data& d = *mData;
  if (!level || d.mLevelChannel.Get() == level) return;
  if (CChannel* previous = d.mLevelChannel.Get()) previous->RemoveAllCallbacks(this);
  level->RegisterCallback<TMsgLevelStatusChanged>(this, &CTarvockMetrics::OnLevelStatusChanged);
  level->RegisterCallback<TMsgEntityCreated>(this, &CTarvockMetrics::OnEntityCreated);
  level->RegisterCallback<TMsgSetControlsChannel>(this, &CTarvockMetrics::OnSetControlsChannel);
  level->RegisterCallback<TMsgPlayerKilled>(this, &CTarvockMetrics::OnPlayerKilled);
  d.mLevelChannel = level;
}

// ---- the match ----------------------------------------------------------------------------------

void CTarvockMetrics::OnLevelStatusChanged(const TMsgLevelStatusChanged* msg) {
  if (!mData) return;
  if (msg->mStatus == kLevelCreated) {
    if (msg->mLevel) {
      mData->mLevel = msg->mLevel;
      ListenOnLevel(msg->mLevel->GetLevelChannel());
    }
  } else if (msg->mStatus == kCustomizerLevelCreated) {
    CChannel* level = msg->mLevel ? msg->mLevel->GetLevelChannel() : nullptr;
    if (level) level->RegisterCallback<TMsgEntityCreated>(this, &CTarvockMetrics::OnEntityCreated);
  } else if (msg->mStatus == kLevelReadyToPlay) {
    OnMatchStart();
  }
}

void CTarvockMetrics::OnMatchStart() {
  Data& d = *mData;
  CChannel* app = d.mAppChannel.Get();
  const CPlayerProfile* profile = metrics::ActiveProfile();
  d.mStartCash = profile ? float(metrics::QueryCoins(app, 0)) : 0.0f;
  d.mStartXP = metrics::ActiveXP();
  // 2.
  const CShopInventory* shop = CShopInventory::Get();
  for (s32 slot = 0; slot < s32(kEquipmentSlotTypeCount); ++slot) {
    const CShopDesc* item = profile ? ItemById(profile->GetEquippedItem(slot, 0, false)) : nullptr;
    if (!item) continue;
    const NS bought = ItemKey("%s times bought", item->GetName());
    const NS played = ItemKey("%s times played", item->GetName());
    BeginEvent();
    AddParam("Item name", item->GetName());
    AddParam("Category", GetEquipmentSlotTypeName(slot));
    AddFloatParam("# of times bought", d.mSettings ? float(d.mSettings->GetInt(bought)) : 0.0f);
    s32 timesPlayed = 0;
    if (d.mSettings) {
      timesPlayed = d.mSettings->GetInt(played) + 1;
      d.mSettings->SetInt(played, timesPlayed);
    }
    AddFloatParam("# of times played", float(timesPlayed));
    SendEvent("Piece equiped in game", kText);
  }
  (void)shop;
  // 3-4.
  const TMatchKind kind = QueryMatchKind(app);
  const CEntity* player = d.mPlayer.Get();
  BeginEvent();
  AddBoolParam("XP booster active", StatOf(profile, "remaining_XP_boosts") > 0.0f ? 1u : 0u);
  AddBoolParam("Cash booster active", StatOf(profile, "remaining_grind_boosts") > 0.0f ? 1u : 0u);
  AddFloatParam("Health bonus", player ? player->GetStat(GetStatId("powerup_health"), 0.0f) : 0.0f);
  AddFloatParam("Accuracy bonus", player ? player->GetStat(GetStatId("powerup_accuracy"), 0.0f) : 0.0f);
  AddFloatParam("Agility bonus", player ? player->GetStat(GetStatId("powerup_speed"), 0.0f) : 0.0f);
  AddParam("Game type", GameTypeText(kind));
  SendEvent("Game Started", kText);
  // 5-6.
  struct TWorn {
    s32 mSlot;
    const char* mEquiped;
    const char* mActive;
  };
  static constexpr TWorn kWorn[] = {
      {SLOT_TYPE_WEAPON, "Equiped weapon", "ActiveWeapon"}, {SLOT_TYPE_GADGET, "Equiped gadget", "ActiveGadget"},
      {SLOT_TYPE_LEGS, "Equiped legs", "ActiveLegs"},       {SLOT_TYPE_BODY, "Equiped body", "ActiveBody"},
      {SLOT_TYPE_HEAD, "Equiped head", "ActiveHead"},       {SLOT_TYPE_ARMOR, "Equiped armor", "ActiveArmor"},
  };
  const char* names[6] = {};
  BeginEvent();
  for (u32 i = 0; i < 6; ++i) {
    const CShopDesc* item = profile ? ItemById(profile->GetEquippedItem(kWorn[i].mSlot, 0, false)) : nullptr;
    names[i] = item ? item->GetName() : nullptr;
    if (names[i]) AddParam(kWorn[i].mEquiped, names[i]);
  }
  SendEvent("Equip at Game Start", kText);
  // The record lists the slots in an order of its own.
  static constexpr u32 kRecordOrder[] = {0, 1, 4, 3, 2, 5};
  BeginEvent();
  AddParam("Type", ShortTypeCode(kind));
  for (u32 i : kRecordOrder) AddParam(kWorn[i].mActive, names[i] ? names[i] : "none");
  SendEvent("MATCH_STARTED", kRecord);
  // 7.
  SendActiveMissions();
  // 8.
  if (d.mSettings && d.mSettings->GetInt(NS("games_created")) == 1) {
    BeginEvent();
    AddParam("Game type", GameTypeText(kind));
    SendEvent("1st Game Started", kText);
  }
}

void CTarvockMetrics::OnEntityCreated(const TMsgEntityCreated* msg) {
  CEntity* entity = msg->mEntity;
  if (!mData || !entity || entity->GetType() != ENTITY_TYPE_PLAYER) return;
  Data& d = *mData;
  if (CChannel* previous = d.mPlayerChannel.Get()) previous->RemoveCallback<TMsgActionNotification>(this, &CTarvockMetrics::OnActionNotification);
  entity->mChannel.RegisterCallback<TMsgActionNotification>(this, &CTarvockMetrics::OnActionNotification);
  d.mPlayerChannel = &entity->mChannel;
  d.mPlayer = entity;
  d.mPlayerId = entity->mId;
}

void CTarvockMetrics::OnUpdateScoreBoard(const TMsgUpdateScoreBoard* msg) {
  if (!mData || mData->mPlayerId < 0) return;
  const u32 count = msg->mCount < TMsgUpdateScoreBoard::kMaxScores ? msg->mCount : TMsgUpdateScoreBoard::kMaxScores;
  for (u32 i = 0; i < count; ++i)
    if (msg->mScores[i].mEntityId == u32(mData->mPlayerId)) {
      mData->mRanking = i + 1;
      return;
    }
}

void CTarvockMetrics::OnEndMatch(const TMsgEndMatch* msg) {
  if (!mData || msg->mReason != kEndMatchLeaveGame) return;
  Data& d = *mData;
  const CScoreBoardModule* board = script::FindPresent<CScoreBoardModule>();
  const TScore* record = nullptr;
  if (board && d.mPlayerId >= 0)
    for (const TScore& s : board->GetScores())
      if (s.mEntityId == u32(d.mPlayerId)) record = &s;
  const TMatchKind kind = QueryMatchKind(d.mAppChannel.Get());
  if (record) {
    TGameFinished finished;
    finished.mScore = u32(record->mScore);
    finished.mRanking = d.mRanking;
    finished.mKills = metrics::ToUnsigned(MatchStat("match_stats_kills_count"));
    finished.mDeaths = metrics::ToUnsigned(MatchStat("match_stats_deaths_count"));
    finished.mGameMode = kind.mGameMode;
    finished.mMatchMode = kind.mMatchMode;
    if (d.mSettings && d.mSettings->GetInt(NS("games_created")) == 1)
      SendGameFinished("1st Game Finished", "Pause Menu", finished);
    SendGameFinished("Game Finished", "Pause Menu", finished);
    SendMatchFinished(true, finished);
  }
  s32 ticks = -1;
  if (CChannel* level = d.mLevelChannel.Get()) {
    TMsgQueryMatchTicks query;
    query.mTicks = -1;
    level->SendMessage(query);
    ticks = query.mTicks;
  }
  BeginEvent();
  AddFloatParam("Gameplay seconds", float(((u32(ticks) * 1000u) / 150000u) * 5u));
  AddParam("Game mode", GameTypeText(kind));
  SendEvent("Player leaves game", kText);
}

void CTarvockMetrics::OnFinishedMatchResults(const TMsgFinishedMatchResults* msg) {
  OnMatchResults(msg->mScore, msg->mPosition < 0 ? 0u : u32(msg->mPosition), msg->mKills, msg->mDeaths,
                 msg->mMatch.mGameMode, msg->mMatch.mMatchMode);
}

void CTarvockMetrics::OnMatchResults(u32 score, u32 ranking, u32 kills, u32 deaths, s32 gameMode, s32 matchMode) {
  if (!mData) return;
  TGameFinished finished{score, ranking, kills, deaths, gameMode, matchMode};
  if (mData->mSettings && mData->mSettings->GetInt(NS("games_created")) == 1)
    SendGameFinished("1st Game Finished", "Game Finished", finished);
  SendGameFinished("Game Finished", "Game Finished", finished);
  SendMatchFinished(false, finished);
}

void CTarvockMetrics::SendGameFinished(const char* name, const char* exitWay, const TGameFinished& f) {
  Data& d = *mData;
  const TMatchKind kind{f.mGameMode, f.mMatchMode};
  const float cash = metrics::ActiveProfile() ? float(metrics::QueryCoins(d.mAppChannel.Get(), 0)) : 0.0f;
  BeginEvent();
  AddParam("Game type", GameTypeText(kind));
  AddParam("Exit way", exitWay);
  AddFloatParam("User score", float(f.mScore));
  AddFloatParam("User ranking", float(f.mRanking));
  AddIntParam("# of deaths", f.mDeaths);
  AddIntParam("# of kills", f.mKills);
  AddFloatParam("Earned grind", cash - d.mStartCash);
  AddFloatParam("Earned XP", metrics::ActiveXP() - d.mStartXP);
  SendEvent(name, kText);
  BeginEvent();
  AddFloatParam("# of times game paused", MatchStat("match_stats_pause_count"));
  AddFloatParam("# of grenades used", MatchStat("match_stats_grenades_used"));
  AddFloatParam("# of mines used", MatchStat("match_stats_mines_used"));
  AddFloatParam("# of dynamite used", MatchStat("match_stats_dynamite_used"));
  AddFloatParam("# of headshots", MatchStat("match_stats_headshots_count"));
  AddFloatParam("# of kills by grenades", MatchStat("match_stats_grenade_kills"));
  AddFloatParam("# of kills by explosive barrels", MatchStat("match_stats_barrel_kills"));
  char details[96];
  sal::SPrintf(details, s32(sizeof details), "%s details", name);
  SendEvent(details, kText);
}

void CTarvockMetrics::SendMatchFinished(bool abandoned, const TGameFinished& f) {
  Data& d = *mData;
  const float cash = metrics::ActiveProfile() ? float(metrics::QueryCoins(d.mAppChannel.Get(), 0)) : 0.0f;
  BeginEvent();
  AddIntParam("Score", f.mScore);
  AddIntParam("Ranking", f.mRanking);
  AddIntParam("Kills", f.mKills);
  AddIntParam("Deaths", f.mDeaths);
  AddBoolParam("Abandoned", abandoned ? 1u : 0u);
  AddFloatParam("CashEarned", cash - d.mStartCash);
  AddFloatParam("XPEarned", metrics::ActiveXP() - d.mStartXP);
  SendEvent("MATCH_FINISHED", kRecord);
}

void CTarvockMetrics::OnPlayerKilled(const TMsgPlayerKilled* msg) {
  if (!mData || msg->mKillerNetId == msg->mVictimNetId || (msg->mFlags & 3u) == 0) return;
  BeginEvent();
  AddParam("Weapon", WeaponItemName(msg->mSourceIndex));
  const bool killer = (msg->mFlags & TMsgPlayerKilled::kKillerIsLocal) != 0;
  const CPlayerProfile* enemy = FindNetProfile(killer ? msg->mVictimNetId : msg->mKillerNetId);
  AddParam("Enemy", enemy && enemy->GetAlias() ? enemy->GetAlias() : "");
  SendEvent(killer ? "KILL" : "DEATH", kRecord);
}

// A peer's profile, or a bot's in a match against bots.
const CPlayerProfile* CTarvockMetrics::FindNetProfile(const qotNetInt64& id) const {
  if (!id.IsValid()) return nullptr;
  if (const CProfilesGameModule* profiles = CProfilesGameModule::GetInstance())
    if (const CPlayerProfile* profile = profiles->FindPlayerProfile(id)) return profile;
  const CLevel* level = mData ? mData->mLevel.Get() : nullptr;
  const CBotManager* bots = level ? level->GetComponent<CBotManager>() : nullptr;
  const s32 slot = bots ? bots->GetBotSlot(id) : -1;
  return slot >= 0 ? bots->GetProfile(u32(slot)) : nullptr;
}

void CTarvockMetrics::OnEquipResponse(const TMsgEquipResponse* msg) {
  if (!mData) return;
  // The profile's answer to a try-on is the item previewed.
  if (msg->mResult == TMsgEquipResponse::kPreviewShown) OnItemPreviewed(ItemById(msg->mItemId));
  if (msg->mResult != TMsgEquipResponse::kEquipped) return;
  const CShopDesc* item = ItemById(msg->mItemId);
  const CShopDesc* previous = ItemById(msg->mPreviousItemId);
  s32 ticks = 0;
  if (CChannel* level = mData->mLevelChannel.Get()) {
    TMsgQueryMatchTicks query;
    query.mTicks = 0;
    level->SendMessage(query);
    ticks = query.mTicks;
  }
  BeginEvent();
  AddParam("Item", item ? item->GetName() : "none");
  AddIntParam("SecondsFromMatchStart", u32(ticks / s32(kLevelTicksPerSecond)));
  AddParam("PreviousItem", previous ? previous->GetName() : "none");
  SendEvent("ITEM_EQUIPPED", kRecord);
}

// ---- experience and levels ----------------------------------------------------------------------

void CTarvockMetrics::OnPlayerProfileSet(const TMsgPlayerProfileSet* msg) {
  CStatsTable* stats = msg->mProfile ? msg->mProfile->GetStats() : nullptr;
  if (!mData || !stats) return;
  if (msg->mActive) stats->RegisterToStatChanges(STAT_EXPERIENCE_POINTS, &mData->mChannel);
  else stats->UnregisterFromStatChanges(STAT_EXPERIENCE_POINTS, &mData->mChannel);
}

void CTarvockMetrics::OnStatChanged(const TMsgStatChanged* msg) {
  if (!mData || msg->mStatId != STAT_EXPERIENCE_POINTS) return;
  const u32 now = metrics::ToUnsigned(msg->mNewValue);
  const u32 before = metrics::ToUnsigned(msg->mOldValue);
  const CPlayerProgression* progression = CPlayerProgression::Get();
  const u32 levelBefore = progression ? progression->GetLevelForXP(before) : 0u;
  const u32 levelNow = progression ? progression->GetLevelForXP(now) : 0u;
  BeginEvent();
  AddIntParam("XPAmount", metrics::ToUnsigned(msg->mNewValue - msg->mOldValue));
  AddParam("Source", msg->mReason ? msg->mReason : "");
  AddIntParam("NewTotalXP", now);
  AddBoolParam("AdvancedLevel", levelBefore < levelNow ? 1u : 0u);
  AddIntParam("NewLevel", levelNow);
  SendEvent("XP_EARNED", kRecord);
}

void CTarvockMetrics::OnPlayerLevelUp(const TMsgPlayerLevelUp* msg) {
  BeginEvent();
  AddIntParam("NewLevel", msg->mNewLevel);
  SendEvent("LEVEL_UP", kRecord);
}

void CTarvockMetrics::OnSkillTreeLoadedMsg(const TMsgSkillTreeLoaded* msg) { OnSkillTreeLoaded(msg->mLevel); }

// ---- missions ----------------------------------------------------------------------------------

void CTarvockMetrics::SendActiveMissions() {
  const CMissionGameModule* missions = script::FindPresent<CMissionGameModule>();
  for (s32 slot = 0; slot < s32(kMissionSlotCount); ++slot) {
    const CObjectiveInfo* mission = SlotMission(missions, slot);
    if (!mission) continue;
    BeginEvent();
    AddParam("Name", mission->GetName());
    SendEvent("Active Mission", kText);
  }
}

void CTarvockMetrics::OnMissionEvent(const TMsgMissionEvent* msg) {
  if (!mData) return;
  const u64 now = ProfileUnixSeconds();
  if (msg->mKind == TMsgMissionEvent::kCompleted) {
    if (!msg->mMission) return;
    const char* name = msg->mMission->GetName();
    const u32 secs = SecondsActive(now, msg->mEpochStartTime);
    BeginEvent();
    AddParam("Name", name);
    SendEvent("Mission complete", kText);
    if (msg->mForced) {
      BeginEvent();
      AddParam("MSMissionId", name);
      AddIntParam("MSSecondsActive", secs);
      SendEvent("MISSION_SKIPPED", kRecord);
    }
    BeginEvent();
    AddParam("Mission", name);
    AddIntParam("MCSecondsActive", secs);
    SendEvent("MISSION_COMPLETED", kRecord);
    IncrementCounter(NS("completed_missions"));
  } else if (msg->mKind == TMsgMissionEvent::kStarted && msg->mNew) {
    // Every running mission is reported again, the one just chosen as new.
    const CMissionGameModule* missions = script::FindPresent<CMissionGameModule>();
    for (s32 slot = 0; slot < s32(kMissionSlotCount); ++slot) {
      const CObjective* objective = missions ? missions->GetActiveMission(slot) : nullptr;
      const CObjectiveInfo* mission = objective ? objective->GetDescription() : nullptr;
      if (!mission) continue;
      BeginEvent();
      AddParam("Mission", mission->GetName());
      AddIntParam("SecondsActive", slot == msg->mSlot ? 0u : SecondsActive(now, objective->GetEpochStartTime()));
      SendEvent("MISSION_ACTIVE", kRecord);
    }
  }
}

// ---- tournaments, invitations, the lobby, social networks ----------------------------------------

void CTarvockMetrics::OnClaimableItemResult(const TMsgClaimableItemResult* msg) {
  if (!mData || msg->mResult != 3) return;
  const CShopDesc* item = CShopInventory::Get()->FindItemById(msg->mItem);
  const s32 quantity = msg->mAmount != -1 ? msg->mAmount : item ? s32(item->GetAmount()) : 0;
  BeginEvent();
  AddParam("Tournament", msg->mEvent.c_str());
  AddIntParam("PrizeTier", msg->mTier);
  AddParam("PrizeItem", item && item->GetName() ? item->GetName() : "XXX");
  AddIntParam("PrizeItemQuantity", u32(quantity));
  SendEvent("TOURNAMENT_PRIZE_CLAIMED", kRecord);
}

void CTarvockMetrics::OnSendInvitation(const TMsgSendInvitation* msg) {
  if (!mData) return;
  if (mData->mSquadTracking) mData->mInvitations.push_back(Data::TInvitation{msg->mUserId, NowMs()});
  BeginEvent();
  AddParam("Target user", msg->mUserId.c_str());
  AddParam("From where", msg->mPlace.c_str());
  SendEvent("Join game invitation sent", kText);
  BeginEvent();
  AddParam("TargetUserId", msg->mUserId.c_str());
  AddParam("Source", msg->mPlace.c_str());
  SendEvent("INVITATION_SENT", kRecord);
}

void CTarvockMetrics::OnInvitationReceived(bool fromOS, const char* action) {
  BeginEvent();
  AddParam("App in/out", fromOS ? "Out" : "In");
  AddParam("Accepted", action);
  SendEvent("Join game invitation received", kText);
  BeginEvent();
  AddBoolParam("FromOS", fromOS ? 1u : 0u);
  AddParam("Action", action);
  SendEvent("INVITATION_RECEIVED", kRecord);
}

void CTarvockMetrics::OnLobbyEntered() {
  if (!mData) return;
  mData->mInLobby = true;
  mData->mLobbyEnter = NowMs();
}

void CTarvockMetrics::SendLobbyAbandoned() {
  if (!mData || !mData->mInLobby) return;
  mData->mInLobby = false;
  BeginEvent();
  AddFloatParam("Time", float(RoundDuration(NowMs(), mData->mLobbyEnter)));
  SendEvent("Multiplayer lobby abandoned", kText);
}

void CTarvockMetrics::OnSocialNetworkEvent(const char* event, const char* network, u32 withFrom, u32 firstConnect,
                                           u32 withTime) {
  if (!mData) return;
  Data& d = *mData;
  const u32 total = d.mSettings ? u32(d.mSettings->GetInt(NS("game_run_total_time"))) : 0u;
  const float minutes = float((total / 300u) * 5u);
  const NS stateName = StateName();
  const char* state = stateName.c_str();
  BeginEvent();
  if (withFrom == 1) {
    AddParam("From", state);
    if (withTime == 1) AddFloatParam("Time in minutes", minutes);
  }
  SendEvent(event, kText);
  const NS marker("first_social_network_connect_metric_sent");
  if (firstConnect == 1 && d.mSettings && d.mSettings->GetInt(marker) == 0) {
    d.mSettings->SetInt(marker, 1);
    BeginEvent();
    AddParam("Network", network);
    AddFloatParam("Time in minutes", minutes);
    AddFloatParam("Session", float(d.mSessionNumber));
    SendEvent("1st connect with social network", kText);
  }
  BeginEvent();
  AddParam("Network", network);
  AddParam("Event", event);
  AddParam("Params", state);
  SendEvent("SOCIALNET_EVENT", kRecord);
}

NS CTarvockMetrics::StateName() const {
  const CGameStates* states = GetGameStatesService();
  return states ? states->GetCurrentState() : NS();
}

}  // namespace qoz::game
