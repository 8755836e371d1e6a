#include "Level/CBotManager.h"

#include <math.h>

#include "App/AppMessages.h"
#include "Modules/Missions/MissionMessages.h"
#include "Data/CGameParams.h"
#include "Data/CStatsTable.h"
#include "Data/CTarvockFileRegistry.h"
#include "Data/DataReaders.h"
#include "Data/GameMath.h"
#include "Data/StatIds.h"
#include "Data/StatsMessages.h"
#include "Entities/CEntity.h"
#include "Entities/ComponentMessages.h"
#include "Entities/EntityData.h"
#include "Entities/EntityMessages.h"
#include "Entities/EntityTypes.h"
#include "Game/CChannelRegistry.h"
#include "Game/CSingleton.h"
#include "Level/CAggroSystem.h"
#include "Level/CAreaKnowledgeSystem.h"
#include "Level/CNetAdapter.h"
#include "Level/CVisibilityManager.h"
#include "Profile/CUserProfile.h"
#include "Level/MatchMessages.h"
#include "Level/PickUpMessages.h"
#include "Profile/CPlayerProfile.h"
#include "Profile/CPlayerProgression.h"
#include "Profile/ProfileMessages.h"
#include "Shop/CShopInventory.h"
#include "gut/GuiServices.h"
#include "qot/debug/assert.h"
#include "qot/mem/CreateObjects.h"
#include "res/EType.h"
#include "res/StrData.h"
#include "sal/crt.h"

namespace qoz::game {

namespace {

using TName = qot::HashStringNS;

constexpr u32 kBotConfiguratorEntry = 15;
constexpr u32 kAliasSize = 100;  // 99 characters and the terminator
constexpr char kBossCategory[] = "Boss";
constexpr char kIcon[] = "SP_profile_category_icon-CHARACTERS-MALE_b.tex";
constexpr char kBossCounterKey[] = "games_left_to_next_boss";

// Tells the profiles module (on "Application") the bot's profile, or that it is gone.
void RegisterBotProfile(const qotNetInt64& id, const CPlayerProfile* profile, bool remove) {
  CChannel* application = ApplicationChannel();
  if (application && profile) application->SendMessage(TMsgSetPlayerProfile{id, profile, u8(remove ? 1 : 0)});
}
CBotManager::TReportSink gSink = nullptr;

// The bots' profiles in their network form (name, looks, what they wear), one a slot, kept in the
// level cache across a change of host.
struct TBotProfilesCache {
  dtl::vector<dtl::vector<u8>> mForms;
};
constexpr u32 kBotFormBytes = 1024;

u32 ToUInt(float value) {
  if (!(value > 0.0f)) return 0;
  if (value >= 4294967295.0f) return 0xFFFFFFFFu;
  return u32(value);
}

// Whether this device decides the match's bots: offline or hosting. A client plays the host's bots
// as they come; presenting them, asking for their respawns and drawing a boss is the host's work, and
// a client's word on them the host refuses.
bool DecidesTheBots() {
  const CNetAdapter* adapter = CSingleton<CNetAdapter>::Exists() ? CSingleton<CNetAdapter>::Get() : nullptr;
  return !adapter || adapter->IsHost();
}

// Random draws take an int range; a count read from data stays within it.
s32 RandomIndex(u32 size) { return RandomInt(0, s32((size > 0x7FFFFFFFu ? 0x7FFFFFFFu : size) - 1)); }

// A random element of the array: the empty lock for an array with nothing to draw.
resLock RandomItem(const resLock& array) {
  const u32 size = array.GetType() == res::TYPE_ARRAY ? array.GetSize() : 0;
  if (size == 0) return resLock();
  return array.Item(u32(RandomIndex(size)));
}

TName ReadId(const resLock& cell) { return cell.IsEmpty() ? TName() : cell.AsId(TName()); }

// An owned item record of the profile's "equipment"/"owned" dictionary; an empty id owns nothing.
void AddItem(res::CEditResRef& owned, const TName& item, s32 count) {
  if (item.IsEmpty() || owned.IsEmpty()) return;
  res::EditRes* tree = owned.GetRes();
  res::CEditResRef record = tree->NewCell(res::TYPE_DICT);
  if (record.IsEmpty()) return;
  record.AddPair(TName("count"), count);
  record.AddPair(TName("equipped_slot"), s32(0));
  owned.AddPairCell(item, record);
}

// The ticks a float number of seconds comes to, truncated; no number or a negative one is none.
u32 SecondsToTicks(float seconds) {
  const double ticks = double(seconds) * 30.0;
  if (!(ticks > 0.0)) return 0;
  if (ticks >= 2147483647.0) return 0x7FFFFFFFu;
  return u32(ticks);
}

}  // namespace

// ---- identities ----

void CBotManager::SetReportSink(TReportSink sink) { gSink = sink; }

qotNetInt64 CBotManager::GetBotId(u32 slot) {
  return qotNetInt64(static_cast<unsigned long long>(0x8FFFFFFFFFFFFFF2ULL + slot));
}

s32 CBotManager::GetBotSlot(const qotNetInt64& id) const {
  // The distance from the first bot's id: below it (the adapter's all-players and offline ids)
  // wraps to a huge number and is no bot.
  const u64 slot = id.GetValue() - GetBotId(0).GetValue();
  return slot < mBotCount ? s32(slot) : -1;
}

bool CBotManager::IsBotPlayer(const qotNetInt64& id) const { return GetBotSlot(id) >= 0; }

// ---- life cycle ----

CBotManager::~CBotManager() {
  mMissionTags = resLock();
  mConfigurator = resLock();
  if (mAreas) cfg::DestroyObject(0, mAreas);
  if (mVisibility) cfg::DestroyObject(0, mVisibility);
  if (mAggro) cfg::DestroyObject(0, mAggro);
  DestroyProfiles();
}

void CBotManager::DestroyProfiles() {
  for (u32 slot = 0; slot < mProfiles.size(); ++slot) {
    RegisterBotProfile(GetBotId(slot), mProfiles[slot], true);
    cfg::DestroyObject(0, mProfiles[slot]);
  }
  mProfiles.clear();
}

s32 CBotManager::Init(CChannel* levelChannel, u32 botCount, CRcNavMesh* navMesh) {
  mLevelChannel = levelChannel;
  if (botCount > kMaxBots) {
    QOZ_ASSERT_MSG(false, "bot manager: %u bots asked for, a match holds %u", botCount, kMaxBots);
    botCount = kMaxBots;
  }
  mBotCount = botCount;
  mBotsChannel.SetName("BotsChannel");
  if (levelChannel && botCount > 0) {
    levelChannel->RegisterCallback<TMsgLevelStatusChanged>(this, &CBotManager::OnLevelStatusChanged);
    levelChannel->RegisterCallback<TMsgPlayerKilled>(this, &CBotManager::OnPlayerKilled);
    levelChannel->RegisterCallback<TMsgQueryPlayerFaction>(this, &CBotManager::OnQueryPlayerFaction);
    levelChannel->RegisterCallback<TMsgQueryIsBossMatch>(this, &CBotManager::OnQueryIsBossMatch);
    mBotsChannel.RegisterCallback<TMsgPlayerKilled>(this, &CBotManager::OnPlayerKilled);
    mBotsChannel.RegisterCallback<TMsgBotRespawnCountdown>(this, &CBotManager::OnRespawnCountdown);
  }
  if (levelChannel && botCount > 0) {
    levelChannel->RegisterCallback<TMsgFillLevelCacheData>(this, &CBotManager::OnFillLevelCacheData);
    levelChannel->RegisterCallback<TMsgRestoreLevelCacheData>(this, &CBotManager::OnRestoreLevelCacheData);
  }
  if (levelChannel) {
    levelChannel->RegisterCallback<TMsgEntityCreated>(this, &CBotManager::OnEntityCreated);
    levelChannel->RegisterCallback<TMsgQueryIsHumanFaction>(this, &CBotManager::OnQueryIsHumanFaction);
  }
  CChannelRegistry* registry = CChannelRegistry::Get();
  if (CChannel* application = registry ? registry->FindChannel("Application") : nullptr)
    application->RegisterCallback<TMsgEndMatch>(this, &CBotManager::OnEndMatch);

  if (!mAreas && (mAreas = cfg::CreateObject<CAreaKnowledgeSystem>(0))) mAreas->Init(levelChannel, navMesh);
  if (!mVisibility && (mVisibility = cfg::CreateObject<CVisibilityManager>(0))) mVisibility->Init(levelChannel);
  if (!mAggro && (mAggro = cfg::CreateObject<CAggroSystem>(0))) mAggro->Init(levelChannel);

  if (botCount > 0) {
    resFileId file;
    UseConfigurator(CTarvockFileRegistry::Get()->GetFile(kBotConfiguratorEntry, &file) ? LockDataFile(file) : resLock());
    // Bots are configured for the local player's level: its active profile's, or a new player's
    // without one.
    const CPlayerProfile* player = CUserProfile::GetActiveDevicePlayerProfile();
    const u32 playerLevel = player ? player->GetLevel() : CPlayerProgression::Get()->GetLevelForXP(0);
    if (gSink) {
      char line[64];
      sal::SPrintf(line, s32(sizeof line), "bots built for a player of level %u", playerLevel);
      gSink(line, false);
    }
    BuildBotProfiles(playerLevel);
  }
  return 1;
}

void CBotManager::UseConfigurator(const resLock& document) {
  mConfigurator = document;
  mMissionTags = document.DictFind("MissionTags");
}

gui::CKeyValueProvider* CBotManager::Settings() const {
  if (mSettings) return mSettings;
  // The application registers its settings service under this name, and nothing else does.
  gui::CGameDataManager* data = GetGameDataManager();
  return data ? static_cast<gui::CKeyValueProvider*>(data->FindProvider(TName("GlobalSettings"))) : nullptr;
}

// ---- profiles ----

void CBotManager::BuildBotProfiles(u32 playerLevel) {
  mTagsRegistered = false;  // the boss may change
  const resLock& doc = mConfigurator;
  const u32 count = mBotCount;

  resLock tiers;
  const resLock byLevel = doc.DictFind("BotTiersByLevel");
  for (u32 i = 0; i < byLevel.GetSize() && byLevel.GetType() == res::TYPE_ARRAY; ++i) {
    const resLock entry = byLevel.Item(i);
    if (playerLevel <= ResReadUInt(entry.DictFind("player_level_max"), 0)) {
      tiers = entry.DictFind("bot_tiers");
      break;
    }
  }

  const resLock bosses = doc.DictFind("Bosses");
  const u32 bossFrom = ResReadUInt(bosses.Item(0u).DictFind("player_level"), 0);
  // A client's counter counts the matches it decides, not the ones it joins.
  if (playerLevel >= bossFrom && DecidesTheBots()) {
    gui::CKeyValueProvider* settings = Settings();
    s32 left = settings ? settings->GetInt(TName(kBossCounterKey)) : 0;
    // Only counts down to 0 are ever stored: a negative one (a damaged settings file) would never
    // reach 0 again, and the lowest would wrap on the way.
    if (left < 0) left = 0;
    if (left != 0) {
      mBossMatch = false;
      if (settings) settings->SetInt(TName(kBossCounterKey), left - 1);
    } else {
      mBossMatch = true;
      const CGameParams* params = CGameParams::Get();
      u32 low = params ? ToUInt(params->GetParam(GetStatId("next_boss_min_matches"))) : 0;
      u32 high = params ? ToUInt(params->GetParam(GetStatId("next_boss_max_matches"))) : 0;
      if (low > 0x7FFFFFFFu) low = 0x7FFFFFFFu;
      if (high > 0x7FFFFFFFu) high = 0x7FFFFFFFu;
      // A range written the wrong way round counts from its lower end.
      if (high < low) high = low;
      const s32 next = RandomInt(s32(low), s32(high));
      if (settings) settings->SetInt(TName(kBossCounterKey), next);
    }
  }

  dtl::vector<TName> categories;
  const resLock weapons = doc.DictFind("BotWeapons");
  for (u32 i = 0; i < count; ++i) categories.push_back(ReadId(weapons.Item(i)));
  if (mBossMatch && count > 0) categories[0] = TName(kBossCategory);
  for (u32 n = 0; n < count * count; ++n) {
    const u32 u = u32(RandomIndex(count)), v = u32(RandomIndex(count));
    const TName swap = categories[u];
    categories[u] = categories[v];
    categories[v] = swap;
  }

  DestroyProfiles();
  for (u32 slot = 0; slot < count; ++slot) {
    BuildProfile(slot, categories[slot], playerLevel, tiers);
    ReportProfile(slot);
  }
}

bool CBotManager::BuildProfile(u32 slot, const TName& category, u32 playerLevel, const resLock& tiers) {
  const resLock& doc = mConfigurator;
  CPlayerProfile* profile = cfg::CreateObject<CPlayerProfile>(0);
  if (!profile) return false;
  if (!mProfiles.push_back(profile)) {
    cfg::DestroyObject(0, profile);
    return false;
  }
  res::EditRes tree;
  res::CEditResRef root = tree.GetRoot();
  root.SetType(res::TYPE_DICT);
  res::CEditResRef equipment = tree.NewCell(res::TYPE_DICT);
  res::CEditResRef owned = tree.NewCell(res::TYPE_DICT);
  if (!equipment.IsEmpty() && !owned.IsEmpty()) equipment.AddPairCell(TName("owned"), owned);

  resLock stats;
  if (category == TName(kBossCategory)) {
    mBossIndex = slot;
    const resLock bosses = doc.DictFind("Bosses");
    u32 j = 0;
    while (j + 1 < bosses.GetSize() && playerLevel >= ResReadUInt(bosses.Item(j + 1).DictFind("player_level"), 0)) ++j;
    const resLock boss = bosses.Item(j);
    root.AddPair(TName("body_type"), ReadId(boss.DictFind("gender")));
    root.AddPair(TName("icon"), TName(kIcon));
    root.AddPair(TName("alias"), res::StrData(boss.DictFind("name").AsString("")));
    AddItem(owned, ReadId(boss.DictFind("body")), 1);
    AddItem(owned, ReadId(boss.DictFind("legs")), 1);
    AddItem(owned, ReadId(boss.DictFind("head")), 1);
    AddItem(owned, ReadId(boss.DictFind("weapon")), 1);
    AddItem(owned, TName("hand_grenade"), 10);
    stats = boss.DictFind("Stats");
  } else {
    const TName gender = ReadId(RandomItem(doc.DictFind("Genders")));
    root.AddPair(TName("body_type"), gender);
    root.AddPair(TName("icon"), TName(kIcon));
    resLock looks;
    const resLock all = doc.DictFind("WeaponCategories");
    for (u32 i = 0; i < all.GetSize() && all.GetType() == res::TYPE_ARRAY; ++i) {
      if (ReadId(all.Item(i).DictFind("category")) != category) continue;
      looks = all.Item(i);
      break;
    }
    const char* first = RandomItem(looks.DictFind("names").DictFind(gender)).AsString("");
    const char* last = RandomItem(looks.DictFind("surnames").DictFind(gender)).AsString("");
    char alias[kAliasSize];
    sal::SPrintf(alias, s32(sizeof(alias)), "%s %s", first ? first : "", last ? last : "");
    root.AddPair(TName("alias"), res::StrData(alias));
    const TName body = ReadId(RandomItem(looks.DictFind("bodies").DictFind(gender)));
    const resLock fitting = body.IsEmpty() ? resLock() : doc.DictFind("LegsAndHeads").DictFind(body);
    const TName legs = ReadId(RandomItem(fitting.DictFind("legs")));
    const TName head = ReadId(RandomItem(fitting.DictFind("heads")));
    const TName weapon = ReadId(RandomItem(looks.DictFind("weapons")));
    AddItem(owned, body, 1);
    AddItem(owned, legs, 1);
    AddItem(owned, head, 1);
    AddItem(owned, weapon, 1);
    AddItem(owned, TName("no_gadget"), 1);
    AddItem(owned, TName("hand_grenade"), 10);
    const u32 tier = ResReadUInt(tiers.Item(slot), 0);
    if (tier > 0 && !category.IsEmpty()) stats = doc.DictFind("Stats").DictFind(category).Item(tier - 1);
  }
  if (!equipment.IsEmpty()) root.AddPairCell(TName("equipment"), equipment);
  res::CEditResRef statsCell = stats.GetType() == res::TYPE_DICT ? tree.CopyTree(stats, stats, res::CEditResRef()) : tree.NewCell(res::TYPE_DICT);
  if (!statsCell.IsEmpty()) root.AddPairCell(TName("stats"), statsCell);
  // The profile reads the document as a saved one: looks the shop does not sell are left out.
  res::CRes document;
  if (!res::EditRes::ToRes(tree, document)) return false;
  return profile->Load(resLock(&document), 1);
}

void CBotManager::ReportProfile(u32 slot) const {
  const CPlayerProfile* profile = GetProfile(slot);
  if (!gSink || !profile) return;
  // What the bot wears, slot by slot; the network form's size says what a peer would be sent.
  char worn[256] = "";
  const CShopInventory* shop = CSingleton<CShopInventory>::Get();
  for (s32 type = 0; type < s32(kEquipmentSlotCount); ++type) {
    const s32 id = profile->GetPositionItem(type, 0);
    const CShopDesc* item = shop && id != -1 ? shop->FindItemById(u32(id)) : nullptr;
    if (!item || !item->GetName()) continue;
    if (worn[0]) sal::StrCat(worn, s32(sizeof worn), ", ");
    sal::StrCat(worn, s32(sizeof worn), item->GetName());
  }
  u8 net[1024];
  const u32 netBytes = profile->WriteNet(net, u32(sizeof net));
  char line[512];
  sal::SPrintf(line, s32(sizeof line), "bot %u profile: \"%s\", %s, life %g, wears %s (network form %u bytes)",
               slot + 1, profile->GetAlias() ? profile->GetAlias() : "", BodyTypeName(profile->GetBodyType()),
               double(profile->GetStat(STAT_LIFE, 0.0f)), worn[0] ? worn : "nothing", netBytes);
  gSink(line, false);
}

// ---- across a change of host ----

void CBotManager::OnFillLevelCacheData(const TMsgFillLevelCacheData* msg) {
  if (!msg->mCache || mProfiles.empty()) return;
  TBotProfilesCache* cache = msg->mCache->GetComponent<TBotProfilesCache>();
  if (!cache) {
    cache = cfg::CreateObject<TBotProfilesCache>(0);
    // A refused component is destroyed by the container.
    if (!cache || !msg->mCache->AddComponent(cache)) return;
  }
  cache->mForms.clear();
  CChannel* application = ApplicationChannel();
  for (u32 slot = 0; slot < mProfiles.size(); ++slot) {
    // The profile the match knows the bot by: on a peer that did not host, the one the host sent.
    TMsgQueryPlayerProfile query;
    query.mPlayerId = GetBotId(slot);
    if (application) application->SendMessage(query);
    const CPlayerProfile* known = query.mProfile ? query.mProfile : mProfiles[slot];
    u8 form[kBotFormBytes];
    const u32 bytes = known ? known->WriteNet(form, kBotFormBytes) : 0;
    cache->mForms.push_back(dtl::vector<u8>(form, form + (bytes < kBotFormBytes ? bytes : kBotFormBytes)));
  }
}

void CBotManager::OnRestoreLevelCacheData(const TMsgRestoreLevelCacheData* msg) {
  const TBotProfilesCache* cache = msg->mCache ? msg->mCache->GetComponent<TBotProfilesCache>() : nullptr;
  // Another match's bots (another count) are not these.
  if (!cache || cache->mForms.size() != mProfiles.size()) return;
  for (u32 slot = 0; slot < mProfiles.size(); ++slot) {
    const dtl::vector<u8>& form = cache->mForms[slot];
    CPlayerProfile* drawn = mProfiles[slot];
    if (form.empty() || !drawn) continue;
    CPlayerProfile* kept = cfg::CreateObject<CPlayerProfile>(0);
    if (!kept) continue;
    kept->ReadNet(form.data(), form.size());
    // What the bot can do stays this level's draw for this player: only who it is comes back.
    if (kept->GetStats() && drawn->GetStats()) {
      kept->GetStats()->Clear();
      kept->GetStats()->CopyStats(*drawn->GetStats());
    }
    RegisterBotProfile(GetBotId(slot), drawn, true);
    cfg::DestroyObject(0, drawn);
    mProfiles[slot] = kept;
    ReportProfile(slot);
  }
}

// ---- presenting the bots and their respawns ----

void CBotManager::OnLevelStatusChanged(const TMsgLevelStatusChanged* msg) {
  // A client joining a match whose bots the host already added is sent their creations before its
  // own ready-to-play: their tags must be known by then, or they stand as remote people.
  if (msg->mStatus == kLevelReady) RegisterBotTags();
  if (msg->mStatus == kLevelReadyToPlay) PresentBots();
}

void CBotManager::RegisterBotTags() {
  if (mTagsRegistered || !mLevelChannel || !CSingleton<CNetAdapter>::Get()) return;
  mTagsRegistered = true;
  CTagList tags;
  for (u32 slot = 0; slot < mBotCount; ++slot) {
    tags.Clear();
    tags.Add(CTagList::TTag("bot"));
    if (mBossMatch && slot == mBossIndex) tags.Add(CTagList::TTag("boss"));
    TMsgRegisterPlayerTags registration;
    registration.mPlayerId = GetBotId(slot);
    registration.mTags = &tags;
    mLevelChannel->SendMessage(registration);
  }
}

void CBotManager::PresentBots() {
  CNetAdapter* adapter = CSingleton<CNetAdapter>::Get();
  if (!adapter || mBotCount == 0) return;
  RegisterBotTags();
  if (!DecidesTheBots()) return;
  for (u32 slot = 0; slot < mBotCount; ++slot) {
    const qotNetInt64 id = GetBotId(slot);
    adapter->SetPlayerFlags(id, CNetAdapter::kNeverSend, true);
    RegisterBotProfile(id, GetProfile(slot), false);
    TMsgLevelStatusChanged ready;
    ready.mStatus = kLevelReady;
    ready.mNetId = id;
    ready.mLevel = nullptr;
    adapter->SendMessageToPlayer(CNetAdapter::HostAddress(), ready, true, 0);
  }
}

void CBotManager::OnPlayerKilled(const TMsgPlayerKilled* msg, CChannel* channel) {
  if (mMatchEnded || !DecidesTheBots()) return;
  if (channel != &mBotsChannel) {
    const CGameParams* params = CGameParams::Get();
    const u32 ticks = SecondsToTicks(params ? params->GetParam(GetStatId("bot_respawn_time")) : 0.0f);
    // One delayed message waits at most kMaxDelay flushes: a longer wait is sent on in steps.
    if (ticks <= CChannel::kMaxDelay) {
      mBotsChannel.DelayMessage(*msg, ticks);
    } else {
      TMsgBotRespawnCountdown countdown;
      countdown.mKill = *msg;
      countdown.mTicksLeft = ticks - CChannel::kMaxDelay;
      mBotsChannel.DelayMessage(countdown, CChannel::kMaxDelay);
    }
    return;
  }
  RequestRespawn(*msg);
}

void CBotManager::OnRespawnCountdown(const TMsgBotRespawnCountdown* msg) {
  if (mMatchEnded) return;
  // The wait is over: the copy arrives on this channel as a short wait's would.
  if (msg->mTicksLeft == 0) {
    mBotsChannel.SendMessage(msg->mKill);
    return;
  }
  // Queued while this channel flushes, a message is counted down by the same flush: a delay of d
  // now arrives d flushes later, which is what is left.
  TMsgBotRespawnCountdown next = *msg;
  const u32 step = next.mTicksLeft < CChannel::kMaxDelay ? next.mTicksLeft : CChannel::kMaxDelay;
  next.mTicksLeft -= step;
  mBotsChannel.DelayMessage(next, step);
}

void CBotManager::RequestRespawn(const TMsgPlayerKilled& kill) {
  const s32 slot = GetBotSlot(kill.mVictimNetId);
  CNetAdapter* adapter = CSingleton<CNetAdapter>::Get();
  if (slot < 0 || !adapter) return;
  TMsgRespawnPlayer respawn;
  respawn.mPlayerId = GetBotId(u32(slot));
  adapter->SendMessageToPlayer(CNetAdapter::HostAddress(), respawn, true, 0);
}

// ---- queries ----

void CBotManager::OnQueryPlayerFaction(const TMsgQueryPlayerFaction* msg) {
  const s32 slot = GetBotSlot(msg->mPlayerId);
  if (slot >= 0) const_cast<TMsgQueryPlayerFaction*>(msg)->mFaction = u16(kFirstBotFaction + u32(slot));
}

void CBotManager::OnQueryIsBossMatch(const TMsgQueryIsBossMatch* msg) {
  auto* query = const_cast<TMsgQueryIsBossMatch*>(msg);
  query->mIsBoss = mBossMatch;
  if (mBossMatch) query->mBossFaction = u16(kFirstBotFaction + mBossIndex);
}

void CBotManager::OnQueryIsHumanFaction(const TMsgQueryIsHumanFaction* msg) {
  const_cast<TMsgQueryIsHumanFaction*>(msg)->mIsHuman = msg->mFaction < kFirstBotFaction;
}

void CBotManager::OnEndMatch(const TMsgEndMatch*) { mMatchEnded = true; }

// ---- entities ----

void CBotManager::OnEntityMoved(const TMsgEntityMoved* msg) { mBotsChannel.SendMessage(*msg); }

void CBotManager::OnEntityCreated(const TMsgEntityCreated* msg) {
  CEntity* entity = msg->mEntity;
  if (!entity) return;
  const s32 type = entity->GetType();
  if (type == ENTITY_TYPE_PLAYER || type == ENTITY_TYPE_ENEMY)
    entity->mChannel.RegisterCallback<TMsgEntityMoved>(this, &CBotManager::OnEntityMoved);
  if (mBotCount == 0 || type != ENTITY_TYPE_ENEMY) return;
  // Without a running mission module nobody answers: there is no tag.
  dtl::vector<CTagList::TTag> tags;
  if (CChannel* application = CChannelRegistry::Get()->FindChannel("Application"))
    application->SendMessage(TMsgQueryActiveMissionTags{&tags});
  ApplyMissionStats(entity, tags);
}

void CBotManager::ApplyMissionStats(CEntity* enemy, const dtl::vector<CTagList::TTag>& tags) const {
  if (!enemy || tags.empty()) return;
  // Each tag once, in key order.
  dtl::vector<CTagList::TTag> set;
  for (const CTagList::TTag& tag : tags) {
    u32 at = 0;
    while (at < set.size() && set[at] < tag) ++at;
    if (at < set.size() && set[at] == tag) continue;
    set.insert(set.begin() + at, tag);
  }
  CStatsTable* changes = cfg::CreateObject<CStatsTable>(0);
  if (!changes) return;
  for (const CTagList::TTag& tag : set) {
    const resLock entry = mMissionTags.DictFind(tag);
    const resLock stats = entry.DictFind("stats");
    for (u32 i = 0; stats.GetType() == res::TYPE_DICT && i < stats.GetSize(); ++i) {
      const resLock key = stats.DictKey(i);
      const resLock value = stats.DictVal(i);
      const TName name = ReadId(key);
      const TName operation = ReadId(value.Item(0u));
      const float v = ResReadFloat(value.Item(1u), 0.0f);
      // A change that is no number would spread to every enemy's stats.
      if (name.IsEmpty() || !isfinite(v)) continue;
      const u32 id = GetStatId(name);
      if (operation == TName("set")) changes->DefineStat(id, v, 1.0f, 1);
      else if (operation == TName("add")) changes->DefineStat(id, v, 0.0f, 0);
      else if (operation == TName("mul")) changes->DefineStat(id, 0.0f, v, 0);
    }
  }
  TMsgAddStats add;
  add.mTable = changes;
  enemy->mChannel.SendMessage(add);
  cfg::DestroyObject(0, changes);
}

}  // namespace qoz::game
