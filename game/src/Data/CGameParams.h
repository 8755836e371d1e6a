#pragma once
// The game's global tuning document, "game_params" (entry 17 of the data-file table). The singleton
// keeps its own copy of the document and answers typed lookups by key (a platform section, "iOS",
// overrides the main one), tuning values by stat id (the active device profile overrides the game's
// own value), and the records decoded at load: URLs, match configurations, unlock prices, team
// colours, screenshot parameters and three flags.
#include "Data/CStatsTable.h"
#include "Data/MatchNames.h"
#include "Game/CSingleton.h"
#include "MatchConfig/MatchConfigMessages.h"
#include "gut/GuiServices.h"
#include "numeric/GVec.h"
#include "qot/dtl/map.h"
#include "qot/dtl/vector.h"
#include "qot/strings/HashString.h"
#include "qot/types.h"
#include "res/CRes.h"
#include "res/resLock.h"

namespace qoz::game {

// The URL table: key to an owned copy of a text.
class TURLConfig {
 public:
  TURLConfig() = default;
  ~TURLConfig() { Clear(); }
  TURLConfig(const TURLConfig&) = delete;
  TURLConfig& operator=(const TURLConfig&) = delete;

  // Replaces the whole table with the dictionary's pairs of a non-empty key and a text; an empty lock
  // answers false and keeps the table.
  bool Load(const resLock& lock);
  void Clear();
  const char* Get(const qot::HashStringNS& key) const;

 private:
  dtl::map<qot::HashStringNS, char*> mUrls;
};

// 0 to 17 are the equipment slots, 19 is "default"; 18 is not used.
using EUnlockPriceModType = s32;
constexpr EUnlockPriceModType kUnlockPriceDefault = 19;
// 500 / 7 in single precision.
constexpr float kDefaultGrindToPremium = 71.428574f;

struct TUnlockParams {
  dtl::map<u32, float> mUnlockFactors;  // by tier
  float mGrindToPremium = kDefaultGrindToPremium;

  // Keeps the factors of tiers the dictionary does not name.
  void Load(const resLock& lock);
};

class CGameParams {
 public:
  static constexpr const char* kPlatformName = "iOS";

  struct TScreenshotParams {
    char* mPath = nullptr;
    u16 mCropOrigin[2] = {0, 0};
    u16 mCropSize[2] = {0, 0};
    u16 mResolution[2] = {0, 0};
    bool mArmorSetsOnly = false;
    // By equipment slot; null until the document names items for the slot.
    dtl::vector<qot::HashStringNS>* mSpecificItems[kEquipmentSlotCount] = {};

    void Reset();
  };

  // The GUI's view of the parameters ("GameParamsProvider"): a bound parameter is a key and, for the
  // key "stat", a stat id.
  struct TGameParamsProvider : public gui::IGameDataProvider {
    struct TParam {
      qot::HashStringNS mKey;
      u32 mStatId = kInvalidStatId32;
    };
    static constexpr u32 kInvalidStatId32 = 0xFFFFFFFFu;

    qot::HashStringNS GetName() override;
    // Item 1 of the binding's array is the key; for "stat", item 2 names the stat.
    void Bind(TParam& param, const resLock& binding) const;
    bool QueryBool(const TParam& param) const;
    float QueryFloat(const TParam& param) const;
  };

  struct TData {
    res::CRes mDocument;
    resLock mRoot;
    resLock mPlatform;
    TURLConfig mUrls;
    CStatsTable mGlobalStats{"GLOBAL_STATS"};
    dtl::map<s32, TMatchConfig> mMatchConfigs[2];
    dtl::vector<GVec4<float>> mTeamColors;
    TGameParamsProvider mProvider;
    dtl::map<s32, TUnlockParams> mUnlockPrices;

    ~TData() {
      mRoot = resLock();
      mPlatform = resLock();
    }
  };

  static CGameParams* Get();

  CGameParams() = default;
  ~CGameParams();
  CGameParams(const CGameParams&) = delete;
  CGameParams& operator=(const CGameParams&) = delete;

  void CreateData();
  // False when the lock is empty, the stats fail, or "unlock_price_mods" is not a dictionary (the
  // typed lookups then answer their defaults).
  bool Load(const resLock& document);
  void Release();

  // Before CreateData, or without a loaded document, every lookup answers its default.
  const char* GetString(const qot::HashStringNS& key, const char* def) const;
  s32 GetInt(const qot::HashStringNS& key, s32 def) const;
  float GetFloat(const qot::HashStringNS& key, float def) const;
  bool GetBool(const qot::HashStringNS& key, bool def) const;
  void GetLock(resLock& out, const qot::HashStringNS& key) const;

  // The active device profile's value, else the document's "stats", else 0.
  float GetParam(u32 statId) const;
  // 0 before the device profiles are loaded.
  float GetParamByName(const char* statName) const;
  // The game plays the local player itself: the parameter "use_ai_for_player" says so, or the match
  // session for a match nobody sits at (a headless single-player run).
  bool IsLocalPlayerAi() const { return mLocalPlayerAi || GetParamByName("use_ai_for_player") != 0.0f; }
  void SetLocalPlayerAi(bool ai) { mLocalPlayerAi = ai; }
  // Null when absent.
  const char* GetURL(const qot::HashStringNS& key) const;
  GVec4<float> GetFirstTeamColor() const;
  GVec4<float> GetSecondTeamColor() const;

  const TMatchConfig* GetMatchConfig(s32 gameMode, s32 matchMode) const;
  static EUnlockPriceModType UnlockPriceModTypeFromName(const char* name);
  // The type's factor for the tier, else the "default" record's; the tier itself when neither has it.
  float GetUnlockFactor(EUnlockPriceModType type, u32 tier) const;
  float GetGrindToPremium(EUnlockPriceModType type) const;

  bool GetDrawExplosions() const { return mDrawExplosions; }
  bool GetSendMessagesNoGuarantee() const { return mSendMessagesNoGuarantee; }
  bool IsDeveloperMode() const { return mDeveloperMode; }
  const TScreenshotParams& GetScreenshotParams() const { return mScreenshot; }
  TData* GetData() const { return mData; }

 private:
  // Unregisters the provider from the GUI before the data goes.
  void DestroyData();
  void LoadMatchConfigs(const resLock& settings);
  void LoadScreenshotParams(const resLock& params);
  // The platform section's cell when it holds the key, else the main section's.
  resLock Find(const qot::HashStringNS& key) const;

  bool mDrawExplosions = false;
  bool mSendMessagesNoGuarantee = false;
  TData* mData = nullptr;
  TScreenshotParams mScreenshot;
  bool mDeveloperMode = false;
  bool mLocalPlayerAi = false;
};

}  // namespace qoz::game
