#pragma once
// The level component that puts computer-controlled opponents into a match. It owns the bots'
// shared knowledge (aggro, tagged areas, visibility), builds each bot's player profile from a
// document made of the "bot_configurator" ("body_type", "icon", "alias", "equipment", "stats"; stat
// tiers by the local player's level, now and then a boss),
// presents the bots to the host as players once the level is ready to play, asks for a bot's
// respawn a while after it is killed, answers which factions are bots' (50 + slot) and which are
// people's (below 50), re-sends every player's and enemy's movement on "BotsChannel" for the bots'
// AI, and applies the active missions' stat changes to every enemy made. The bots are the host's (or
// the offline player's): a client's manager keeps their identities, factions and tags for the bots
// the host sends it, but draws no boss, presents no bot and asks for no respawn.
#include "Game/CChannel.h"
#include "Game/CTagList.h"
#include "Game/WeakPtr.h"
#include "Level/LevelMessages.h"
#include "qot/dtl/vector.h"
#include "qot/net/qotNetInt64.h"
#include "qot/types.h"
#include "res/EditRes.h"
#include "res/resLock.h"

namespace qoz::gui {
class CKeyValueProvider;
}

namespace qoz::game {

class CAggroSystem;
class CAreaKnowledgeSystem;
class CEntity;
class CPlayerProfile;
class CRcNavMesh;
class CVisibilityManager;
struct TMsgEndMatch;
struct TMsgEntityCreated;
struct TMsgEntityMoved;
struct TMsgQueryIsBossMatch;
struct TMsgQueryIsHumanFaction;
struct TMsgQueryPlayerFaction;

// A bot's respawn wait longer than one delayed message can carry, sent on in steps.
struct TMsgBotRespawnCountdown {
  TMsgPlayerKilled mKill;
  u32 mTicksLeft = 0;
};

class CBotManager : public CWeakRefTarget {
 public:
  // A match holds 15 players; more bots than that could never enter it.
  static constexpr u32 kMaxBots = 15;
  static constexpr u16 kFirstBotFaction = 50;
  // Where each bot's profile is told once it is built (one line per bot); null says nothing.
  using TReportSink = void (*)(const char* text, bool error);
  static void SetReportSink(TReportSink sink);

  static qotNetInt64 GetBotId(u32 slot);

  CBotManager() = default;
  ~CBotManager();
  CBotManager(const CBotManager&) = delete;
  CBotManager& operator=(const CBotManager&) = delete;

  // Always 1. A bot count above kMaxBots is taken as kMaxBots (reported).
  s32 Init(CChannel* levelChannel, u32 botCount, CRcNavMesh* navMesh);

  // True for the ids of this match's bots only.
  bool IsBotPlayer(const qotNetInt64& id) const;
  // The bot's slot, or -1 for any other id.
  s32 GetBotSlot(const qotNetInt64& id) const;

  // The "bot_configurator" document the profiles and mission stats are read from (Init takes the
  // game's own); an empty lock reads as a document without keys.
  void UseConfigurator(const resLock& document);
  // Builds every bot's profile again for a local player of that level (Init does it once with the
  // local player's level: the level table's level of the active profile's experience). Touches the
  // boss counter as a level load does.
  void BuildBotProfiles(u32 playerLevel);
  // The stat changes of the missions' tags applied to an enemy (what its creation does with the
  // active missions' tags).
  void ApplyMissionStats(CEntity* enemy, const dtl::vector<CTagList::TTag>& tags) const;

  // Where "games_left_to_next_boss" is kept; without one, the application's "GlobalSettings".
  void SetSettings(gui::CKeyValueProvider* settings) { mSettings = settings; }

  u32 GetBotCount() const { return mBotCount; }
  bool IsBossMatch() const { return mBossMatch; }
  u32 GetBossIndex() const { return mBossIndex; }
  bool IsMatchEnded() const { return mMatchEnded; }
  CPlayerProfile* GetProfile(u32 slot) const { return slot < mProfiles.size() ? mProfiles[slot] : nullptr; }
  CChannel& GetBotsChannel() { return mBotsChannel; }
  CAggroSystem* GetAggroSystem() const { return mAggro; }
  CAreaKnowledgeSystem* GetAreaKnowledgeSystem() const { return mAreas; }
  CVisibilityManager* GetVisibilityManager() const { return mVisibility; }

  void OnLevelStatusChanged(const TMsgLevelStatusChanged* msg);
  void OnPlayerKilled(const TMsgPlayerKilled* msg, CChannel* channel);
  void OnRespawnCountdown(const TMsgBotRespawnCountdown* msg);
  void OnQueryPlayerFaction(const TMsgQueryPlayerFaction* msg);
  void OnQueryIsBossMatch(const TMsgQueryIsBossMatch* msg);
  void OnEntityCreated(const TMsgEntityCreated* msg);
  void OnQueryIsHumanFaction(const TMsgQueryIsHumanFaction* msg);
  void OnEndMatch(const TMsgEndMatch* msg);
  void OnEntityMoved(const TMsgEntityMoved* msg);
  // Across a change of host: each bot's looks and name as this peer knows them (the host's, as it
  // sent them) go into the level cache, and the reloaded level's bots take them back, so that the
  // new host presents the same bots again.
  void OnFillLevelCacheData(const TMsgFillLevelCacheData* msg);
  void OnRestoreLevelCacheData(const TMsgRestoreLevelCacheData* msg);

 private:
  void PresentBots();
  void RegisterBotTags();
  void RequestRespawn(const TMsgPlayerKilled& kill);
  void DestroyProfiles();
  gui::CKeyValueProvider* Settings() const;
  bool BuildProfile(u32 slot, const qot::HashStringNS& category, u32 playerLevel, const resLock& tiers);
  void ReportProfile(u32 slot) const;

  CChannel mBotsChannel;
  CChannel* mLevelChannel = nullptr;
  CAreaKnowledgeSystem* mAreas = nullptr;
  CVisibilityManager* mVisibility = nullptr;
  CAggroSystem* mAggro = nullptr;
  resLock mConfigurator;
  resLock mMissionTags;
  u32 mBotCount = 0;
  bool mMatchEnded = false;
  bool mBossMatch = false;
  u32 mBossIndex = 0;
  bool mTagsRegistered = false;
  dtl::vector<CPlayerProfile*> mProfiles;
  gui::CKeyValueProvider* mSettings = nullptr;
};

}  // namespace qoz::game
