#include "Data/CGameParams.h"

#include "Data/CDeviceProfiles.h"
#include "Data/DataFiles.h"
#include "Data/DataReaders.h"
#include "Data/StatIds.h"
#include "qot/mem/CreateObjects.h"
#include "qot/mem/memory.h"
#include "qot/tick/Screen.h"
#include "res/EType.h"
#include "sal/crt.h"

namespace qoz::game {

namespace {

const qot::HashStringConst kKeyStat("stat");
const qot::HashStringConst kKeyDeveloperMode("developer_mode");
const qot::HashStringConst kProviderName("GameParamsProvider");

// Screenshot numbers are 16-bit: larger values saturate, NaN and negatives give 0.
u16 ToU16(float value) {
  const u32 v = ClampFloatToUInt(value);
  return v > 0xFFFFu ? u16(0xFFFFu) : u16(v);
}

// The new entry of an absent key; null when the map cannot grow.
template <class V>
V* InsertDefault(dtl::map<s32, V>& map, s32 key) {
  auto inserted = map.insert(key, V());
  return inserted.first ? &inserted.first->second : nullptr;
}

void ReadPair(const resLock& lock, u16 out[2]) {
  const GVec2<float> v = lock.AsVec2(GVec2<float>(0.0f, 0.0f));
  out[0] = ToU16(v.x);
  out[1] = ToU16(v.y);
}

}  // namespace

// ---- URLs ----

void TURLConfig::Clear() {
  for (auto& url : mUrls) qot::mem::Free(url.second, nullptr);
  mUrls.clear();
}

bool TURLConfig::Load(const resLock& lock) {
  if (lock.IsEmpty()) return false;
  Clear();
  for (u32 i = 0; i < lock.GetSize(); ++i) {
    const qot::HashStringNS key = lock.DictKey(i).AsId(qot::HashStringNS());
    const char* text = lock.DictVal(i).AsString(nullptr);
    if (key.IsEmpty() || !text) continue;
    char* copy = CopyText(text);
    if (!copy) continue;
    if (char** old = mUrls.get(key)) {
      qot::mem::Free(*old, nullptr);
      *old = copy;
    } else if (!mUrls.insert(key, copy).second) {
      qot::mem::Free(copy, nullptr);
    }
  }
  return true;
}

const char* TURLConfig::Get(const qot::HashStringNS& key) const {
  char* const* url = mUrls.get(key);
  return url ? *url : nullptr;
}

// ---- unlock prices ----

void TUnlockParams::Load(const resLock& lock) {
  mGrindToPremium = ResReadFloat(lock.DictFind("grind_to_premium"), kDefaultGrindToPremium);
  const resLock factors = lock.DictFind("unlock_factor");
  if (!factors.IsValid() || !factors.cell->IsCellArray()) return;
  for (u32 i = 0; i < factors.GetSize(); ++i) {
    const resLock entry = factors.Item(i);
    const u32 tier = u32(ResReadInt(entry.DictFind("tier"), 0));
    const float factor = ResReadFloat(entry.DictFind("factor"), 1.0f);
    if (float* old = mUnlockFactors.get(tier)) *old = factor;
    else mUnlockFactors.insert(tier, factor);
  }
}

// ---- screenshots ----

void CGameParams::TScreenshotParams::Reset() {
  qot::mem::Free(mPath, nullptr);
  mPath = nullptr;
  for (auto*& items : mSpecificItems) {
    cfg::DestroyObject(0, items);
    items = nullptr;
  }
  mCropOrigin[0] = mCropOrigin[1] = 0;
  mCropSize[0] = mCropSize[1] = 0;
  mResolution[0] = mResolution[1] = 0;
  mArmorSetsOnly = false;
}

void CGameParams::LoadScreenshotParams(const resLock& params) {
  mScreenshot.mPath = CopyText(ResReadString(params.DictFind("path"), "../Screenshots"));
  ReadPair(params.DictFind("resolution"), mScreenshot.mResolution);
  ReadPair(params.DictFind("crop_origin"), mScreenshot.mCropOrigin);
  ReadPair(params.DictFind("crop_size"), mScreenshot.mCropSize);
  if (mScreenshot.mResolution[0] == 0) mScreenshot.mResolution[0] = ToU16(float(qot::GetSurfaceWidth()));
  if (mScreenshot.mResolution[1] == 0) mScreenshot.mResolution[1] = ToU16(float(qot::GetSurfaceHeight()));

  const resLock items = params.DictFind("specific_items");
  if (items.GetType() == res::TYPE_DICT) {
    for (u32 i = 0; i < items.GetSize(); ++i) {
      const s32 slot = FindEquipmentSlotType(ResReadString(items.DictKey(i), nullptr));
      if (slot < 0) continue;
      auto*& list = mScreenshot.mSpecificItems[slot];
      cfg::DestroyObject(0, list);
      list = cfg::CreateObject<dtl::vector<qot::HashStringNS>>(0);
      if (!list) continue;
      const resLock ids = items.DictVal(i);
      if (!ids.IsValid() || !ids.cell->IsCellArray()) continue;
      for (u32 k = 0; k < ids.GetSize(); ++k) list->push_back(ids.Item(k).AsId(qot::HashStringNS()));
    }
  }
  const auto* armor = mScreenshot.mSpecificItems[9];
  if (armor && !armor->empty())
    mScreenshot.mArmorSetsOnly = ResReadBool(params.DictFind("armor_sets_only"), mScreenshot.mArmorSetsOnly);
}

// ---- match configurations ----

void CGameParams::LoadMatchConfigs(const resLock& settings) {
  for (u32 g = 0; g < settings.GetSize(); ++g) {
    const s32 gameMode = GameModeFromName(settings.DictKey(g).AsId(qot::HashStringNS()).c_str());
    if (gameMode < 0 || gameMode > 1) continue;
    const resLock modes = settings.DictVal(g);
    for (u32 m = 0; m < modes.GetSize(); ++m) {
      const s32 matchMode = MatchModeFromName(ResReadString(modes.DictKey(m), nullptr));
      if (matchMode < 0) continue;
      TMatchConfig* config = mData->mMatchConfigs[gameMode].get(matchMode);
      if (!config) config = InsertDefault(mData->mMatchConfigs[gameMode], matchMode);
      if (!config) continue;
      const resLock c = modes.DictVal(m);
      config->mGameMode = gameMode;
      config->mMatchMode = matchMode;
      // A configuration without a limit is left open, as for a name outside the table.
      config->mScoreLimit = ScoreLimitFromName(c.DictFind("score").AsString(nullptr));
      config->mTimeLimit = TimeLimitFromName(c.DictFind("time").AsString(nullptr));
      config->mAutoAssist = ResReadBool(c.DictFind("auto_assist"), false);
      config->mBotCount = ResReadInt(c.DictFind("bot_count"), 0);
      config->mLocation = ResReadInt(c.DictFind("location"), 0);
      config->mPrivacy = 0;
    }
  }
}

const TMatchConfig* CGameParams::GetMatchConfig(s32 gameMode, s32 matchMode) const {
  if (!mData || u32(gameMode) > 1) return nullptr;
  return mData->mMatchConfigs[gameMode].get(matchMode);
}

EUnlockPriceModType CGameParams::UnlockPriceModTypeFromName(const char* name) {
  if (name && sal::StrICmp(name, "default") == 0) return kUnlockPriceDefault;
  return FindEquipmentSlotType(name);
}

float CGameParams::GetUnlockFactor(EUnlockPriceModType type, u32 tier) const {
  const TUnlockParams* params = nullptr;
  if (mData) {
    params = mData->mUnlockPrices.get(type);
    if (!params) params = mData->mUnlockPrices.get(kUnlockPriceDefault);
  }
  if (params)
    if (const float* factor = params->mUnlockFactors.get(tier)) return *factor;
  return float(tier);
}

float CGameParams::GetGrindToPremium(EUnlockPriceModType type) const {
  const TUnlockParams* params = nullptr;
  if (mData) {
    params = mData->mUnlockPrices.get(type);
    if (!params) params = mData->mUnlockPrices.get(kUnlockPriceDefault);
  }
  return params ? params->mGrindToPremium : kDefaultGrindToPremium;
}

// ---- the document ----

CGameParams* CGameParams::Get() {
  CSingleton<CGameParams>::Create();
  return CSingleton<CGameParams>::Get();
}

CGameParams::~CGameParams() {
  Release();
  mScreenshot.Reset();
}

void CGameParams::CreateData() {
  TData* fresh = cfg::CreateObject<TData>(0);
  if (!fresh) return;
  DestroyData();
  mData = fresh;
}

void CGameParams::DestroyData() {
  if (!mData) return;
  if (gui::CGameDataManager* manager = GetGameDataManager()) manager->UnregisterProvider(&mData->mProvider);
  cfg::DestroyObject(0, mData);
  mData = nullptr;
}

void CGameParams::Release() {
  mScreenshot.Reset();
  DestroyData();
}

bool CGameParams::Load(const resLock& document) {
  mScreenshot.Reset();
  if (!mData) return false;
  bool statsLoaded = false;
  if (document.IsValid()) {
    const resLock stats = document.DictFind("stats");
    statsLoaded = stats.IsEmpty() || mData->mGlobalStats.Load(stats);
  }
  mData->mGlobalStats.DefineStat(STAT_SHOW_PROJECTILES, 0.0f, 1.0f, 0);
  mData->mGlobalStats.DefineStat(STAT_SHOW_VISUAL_CHECKS, 0.0f, 1.0f, 0);
  if (document.IsEmpty() || !statsLoaded) return false;

  const resLock urls = document.DictFind("url_config");
  if (urls.IsValid()) mData->mUrls.Load(urls);
  const resLock platform = document.DictFind(kPlatformName);
  if (platform.GetType() == res::TYPE_DICT) {
    const resLock platformUrls = platform.DictFind("url_config");
    if (platformUrls.IsValid()) mData->mUrls.Load(platformUrls);
  }

  const resLock settings = document.DictFind("default_settings");
  if (settings.GetType() == res::TYPE_DICT) LoadMatchConfigs(settings);

  const resLock colors = document.DictFind("multiplayer").DictFind("team_colors");
  if (colors.GetType() == res::TYPE_DICT) {
    mData->mTeamColors.clear();
    for (u32 i = 0; i < colors.GetSize(); ++i) {
      const GVec4<float> c = colors.DictVal(i).AsVec4(GVec4<float>(0.0f, 0.0f, 0.0f, 0.0f));
      mData->mTeamColors.push_back(GVec4<float>(c.x / 255.0f, c.y / 255.0f, c.z / 255.0f, c.w / 255.0f));
    }
  }

  mDrawExplosions = ResReadBool(document.DictFind("draw_explosions"), mDrawExplosions);
  mSendMessagesNoGuarantee = ResReadBool(document.DictFind("send_messages_no_guarantee"), mSendMessagesNoGuarantee);
  mDeveloperMode = ResReadBool(document.DictFind("developer_mode"), mDeveloperMode);

  const resLock screenshots = document.DictFind("screenshot_params");
  if (screenshots.IsValid()) LoadScreenshotParams(screenshots);

  // Without a GUI there is nobody to register with.
  if (gui::CGameDataManager* manager = GetGameDataManager()) manager->RegisterProvider(&mData->mProvider);

  const resLock prices = document.DictFind("unlock_price_mods");
  if (prices.GetType() != res::TYPE_DICT) return false;
  for (u32 i = 0; i < prices.GetSize(); ++i) {
    const EUnlockPriceModType type = UnlockPriceModTypeFromName(ResReadString(prices.DictKey(i), nullptr));
    if (type < 0) continue;
    TUnlockParams* params = mData->mUnlockPrices.get(type);
    if (!params) params = InsertDefault(mData->mUnlockPrices, type);
    if (params) params->Load(prices.DictVal(i));
  }

  mData->mRoot = resLock();
  mData->mPlatform = resLock();
  res::CRes copy(document);
  mData->mDocument.Swap(copy);
  mData->mRoot = resLock(&mData->mDocument);
  const resLock copiedPlatform = mData->mRoot.DictFind(kPlatformName);
  if (copiedPlatform.GetType() == res::TYPE_DICT) mData->mPlatform = copiedPlatform;
  return true;
}

resLock CGameParams::Find(const qot::HashStringNS& key) const {
  if (!mData || mData->mRoot.IsEmpty()) return resLock();
  if (mData->mPlatform.IsValid()) {
    resLock cell = mData->mPlatform.DictFind(key);
    if (cell.IsValid()) return cell;
  }
  return mData->mRoot.DictFind(key);
}

const char* CGameParams::GetString(const qot::HashStringNS& key, const char* def) const {
  if (!mData || mData->mRoot.IsEmpty()) return def;
  if (mData->mPlatform.IsValid())
    if (const char* text = mData->mPlatform.DictFind(key).AsString(nullptr)) return text;
  return mData->mRoot.DictFind(key).AsString(def);
}

s32 CGameParams::GetInt(const qot::HashStringNS& key, s32 def) const { return Find(key).AsInt(def); }
float CGameParams::GetFloat(const qot::HashStringNS& key, float def) const { return Find(key).AsFloat(def); }
bool CGameParams::GetBool(const qot::HashStringNS& key, bool def) const { return Find(key).AsBool(def); }
void CGameParams::GetLock(resLock& out, const qot::HashStringNS& key) const { out = Find(key); }

float CGameParams::GetParam(u32 statId) const {
  const float own = mData ? mData->mGlobalStats.GetStat(statId, 0.0f) : 0.0f;
  const CDeviceProfiles* profiles = CSingleton<CDeviceProfiles>::Get();
  return profiles ? profiles->GetParam(statId, own) : own;
}

float CGameParams::GetParamByName(const char* statName) const {
  const CDeviceProfiles* profiles = CSingleton<CDeviceProfiles>::Get();
  if (!profiles) return 0.0f;
  const float own = mData ? mData->mGlobalStats.GetStat(GetStatId(statName), 0.0f) : 0.0f;
  return profiles->GetParamByName(statName, own);
}

const char* CGameParams::GetURL(const qot::HashStringNS& key) const { return mData ? mData->mUrls.Get(key) : nullptr; }

GVec4<float> CGameParams::GetFirstTeamColor() const {
  if (!mData || mData->mTeamColors.size() < 1) return GVec4<float>(0.0f, 0.0f, 0.0f, 0.0f);
  return mData->mTeamColors[0];
}

GVec4<float> CGameParams::GetSecondTeamColor() const {
  if (!mData || mData->mTeamColors.size() < 2) return GVec4<float>(0.0f, 0.0f, 0.0f, 0.0f);
  return mData->mTeamColors[1];
}

// ---- the GUI's provider ----

qot::HashStringNS CGameParams::TGameParamsProvider::GetName() { return kProviderName.Get(); }

void CGameParams::TGameParamsProvider::Bind(TParam& param, const resLock& binding) const {
  param.mKey = binding.Item(1u).AsId(qot::HashStringNS());
  param.mStatId = kInvalidStatId32;
  if (param.mKey == kKeyStat.Get()) {
    const qot::HashStringNS name = binding.Item(2u).AsId(qot::HashStringNS());
    if (!name.IsEmpty()) param.mStatId = GetStatId(name.c_str());
  }
}

bool CGameParams::TGameParamsProvider::QueryBool(const TParam& param) const {
  const CGameParams* params = CSingleton<CGameParams>::Get();
  if (!params) return false;
  if (param.mKey == kKeyDeveloperMode.Get()) return params->IsDeveloperMode();
  if (param.mKey == kKeyStat.Get())
    return param.mStatId != kInvalidStatId32 && params->GetParam(param.mStatId) != 0.0f;
  return false;
}

float CGameParams::TGameParamsProvider::QueryFloat(const TParam& param) const {
  const CGameParams* params = CSingleton<CGameParams>::Get();
  return params ? float(params->GetInt(param.mKey, 0)) : 0.0f;
}

}  // namespace qoz::game
