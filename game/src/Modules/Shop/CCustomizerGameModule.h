#pragma once
// The dressing room and screenshot room: the player's character outside a match. The module loads a
// small level of its own (the location "Dressing Room", or "Screenshot Room" in the screenshot
// modes), creates one character in it from the player's, a friend's or the screenshot batch's
// profile, keeps the level ticking and drawing while the module is enabled and rebuilds the
// character when the equipment changes. The game states drive it with fifteen triggers and hear its
// progress as state actions; in the screenshot modes it drives the screenshot batch
// (Modules/Shop/TScreenshotData.h).
#include "Game/CTagList.h"
#include "Game/WeakPtr.h"
#include "gfx/api/Handles.h"
#include "gut/IGameModule.h"
#include "qot/dtl/vector.h"
#include "qot/hash/THashValue.h"
#include "qot/net/qotNetInt64.h"
#include "qot/strings/HashString.h"

namespace qoz {
class CPropTable;
}

namespace qoz::game {

class CChannel;
class CLevel;
class CPlayerProfile;
class CPlayerInput;
struct TScreenshotData;
struct TMsgActionEvent;
struct TMsgBuyResponse;
struct TMsgEntityCreated;
struct TMsgEquipResponse;
struct TMsgLevelStatusChanged;
struct TMsgPlayerProfileSet;

// Scene objects kept by name for whoever draws them outside their level (the menus' character
// view). Entries are added or replaced, never removed while the program runs.
class CAssetsCache {
 public:
  struct asset_info_t {
    qot::HashStringNS mName;
    gfxScnObj mObject;
    bool mEmpty = false;
  };
  // Far more names than the game keeps.
  static constexpr u32 kMaxAssets = 256;

  static CAssetsCache* Get();
  template <class T>
  void RegisterAsset(const qot::HashStringNS& name, const T& object);
  // Null when no entry has the name.
  const gfxScnObj* FindAsset(const qot::HashStringNS& name) const;
  u32 GetCount() const { return mAssets.size(); }

 private:
  dtl::vector<asset_info_t> mAssets;
};

template <>
void CAssetsCache::RegisterAsset<gfxScnObj>(const qot::HashStringNS& name, const gfxScnObj& object);

class CCustomizerGameModule final : public IGameModule, public CWeakRefTarget {
 public:
  static constexpr const char* kName = "CustomizerGameModule";
  static constexpr s32 kCharacterEntityId = 0x10000000;
  static constexpr u32 kTicksPerSecond = 30;
  static constexpr u32 kTriggerCount = 15;
  // The folder text of a screenshot mode: the screenshot path (below the writable data folder when
  // relative) and "Large" or "Thumbnail".
  static constexpr u32 kFolderSize = 1024;

  enum EMode : s32 { kModeOther = -1, kModeNormal = 0, kModeScreenshot = 1, kModeScreenshotSmall = 2, kModeFriend = 3 };

  static qotNetInt64 LocalPlayerId();
  static qotNetInt64 FriendPlayerId();
  // The avatar key of a profile: the digest of its body type and of what it wears in head, body,
  // legs, weapon and armor (TScreenshotData::HashOfDressing), the name its pictures have on the
  // image host. False without a profile.
  static bool GetAvatarHash(const CPlayerProfile* profile, qot::THashValue<4>& out);

  // Only ever seen by the message callbacks below; they hold it weakly.
  struct TPlayerAssetsCache : CWeakRefTarget {
    void OnMsgEntityCreated(const TMsgEntityCreated* msg);
  };

  // The module's presentation: the level, its input and the character.
  class Carpet : public CWeakRefTarget {
   public:
    Carpet() = default;
    ~Carpet();
    Carpet(const Carpet&) = delete;
    Carpet& operator=(const Carpet&) = delete;

    void OnRender(unsigned time);
    void OnPostUpdate(gfxScene scene, int dt);

    CLevel* mLevel = nullptr;
    CPlayerInput* mInput = nullptr;
    u32 mFrame = 0;
    s32 mCharacterId = -1;
    CChannel* mCharacterChannel = nullptr;
    bool mVisible = false;
    bool mLevelReady = false;
    float mSavedTimeScale = 1.0f;
    TScreenshotData* mScreenshotData = nullptr;
    TPlayerAssetsCache mAssetsCache;
    CTagList mTags;
  };

  CCustomizerGameModule();
  ~CCustomizerGameModule() override;

  int Init() override;
  void End() override;
  void Update(u32 ms) override;
  int OnKey(const qot::input::TInputEvent& event) override;
  int OnTouchAfterGui(const qot::input::TInputEvent& event, bool consumed) override;
  TTypeKey GetTypeId() override { return dtl::TypeId<CCustomizerGameModule>::Id(); }
  qot::HashStringNS GetName() override { return qot::HashStringNS(kName); }

  s32 GetMode() const { return mMode; }
  bool IsStarted() const { return mStarted; }
  Carpet* GetCarpet() const { return mCarpet; }
  // The folder the screenshots of the current mode go to (empty outside the screenshot modes).
  void GetScreenshotFolder(char (&out)[kFolderSize]) const;
  static const char* const* GetTriggerNames();

  // ---- the triggers ----
  void Startup();
  void ShowCharacter();
  void HideCharacter();
  void RebuildCharacter();
  void CharacterReadyToPlay();
  void NewPlayerProfile();
  void SetAnimationMode(const CPropTable& arguments);
  void PrepareNextScreenshot();
  void SetCustomizerMode(const CPropTable& arguments);
  void TakeScreenshot();
  void StartLog(const CPropTable& arguments);
  void EndLog();
  void ResetScreenshots();
  void RaiseLevelTrigger(const CPropTable& arguments);
  void LaunchActionEvent(const CPropTable& arguments);

  // ---- messages ----
  void OnMsgLevelStatusChanged(const TMsgLevelStatusChanged* msg);
  void OnMsgEntityCreated(const TMsgEntityCreated* msg);
  void OnMsgActionEvent(const TMsgActionEvent* msg);
  void OnMsgPlayerProfileSet(const TMsgPlayerProfileSet* msg);
  void OnMsgEquipResponse(const TMsgEquipResponse* msg);
  void OnMsgBuyResponse(const TMsgBuyResponse* msg);

 private:
  void SendActionEvent(CChannel* channel, s32 event) const;
  void RemoveApplicationCallbacks();
  void RegisterTriggers();
  void UnregisterTriggers();

  s32 mMode = kModeNormal;
  Carpet* mCarpet = nullptr;
  bool mStarted = false;
  bool mTriggers = false;
};

}  // namespace qoz::game
