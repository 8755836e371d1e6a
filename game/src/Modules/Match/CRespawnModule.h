#pragma once
// The game module behind the respawn screen. When the local player is killed it remembers who killed
// it and with what, counts the respawn delay down in level ticks once the player's entity is dead,
// answers the respawn screen's layout ("RespawnModule" game data: the seconds left, the labels'
// alphas, the killer, the weapon's text and picture), tells the game states whether a respawn runs,
// and when the count ends asks the match controller to respawn the local player. It follows the
// level through the load statuses on "Application": created (0) and going away (12).
#include "Game/WeakPtr.h"
#include "gut/GuiServices.h"
#include "gut/IGameModule.h"
#include "Entities/CPositionDesc.h"
#include "qot/net/qotNetInt64.h"

namespace qoz::game {

class CChannel;
struct TMsgLevelStatusChanged;
struct TMsgOnTick;
struct TMsgPauseGame;
struct TMsgPlayerDead;
struct TMsgPlayerKilled;

class CRespawnModule final : public IGameModule, public CWeakRefTarget {
 public:
  static constexpr const char* kName = "RespawnModule";
  static constexpr u32 kTicksPerSecond = 30;
  // The red labels show once this many ticks or fewer are left.
  static constexpr s32 kRedTicks = 150;
  // Texts are served from one buffer of this size, which each text query overwrites.
  static constexpr u32 kTextSize = 100;
  // A delay from the game parameters is held to a day: more would overflow the tick count.
  static constexpr u32 kMaxSeconds = 86400;
  // Bit 0 of the kill flags kept here: nobody to name, the player killed itself or nothing did.
  static constexpr u8 kSelfOrNoKiller = 1;
  static constexpr const char* kSelfKillPicture = "data/gui/uncompressed/HUD_respawn_killing_your_self.tex";

  struct TData : gui::IGameDataProvider, CWeakRefTarget {
    qot::HashStringNS GetName() override { return qot::HashStringNS(kName); }
    float GetFloat(const gui::CGameDataQuery& query) override;
    const char* GetString(const gui::CGameDataQuery& query) override;

    void OnLevelStatusChanged(const TMsgLevelStatusChanged* msg);
    void OnPauseGame(const TMsgPauseGame* msg);
    void OnPlayerDead(const TMsgPlayerDead* msg);
    void OnPlayerKilled(const TMsgPlayerKilled* msg, CChannel* channel);
    void OnTick(const TMsgOnTick* msg);
    void SetKillerName(const char* name);
    void StopListening(CChannel* level);
    // Between the red and the plain labels: true once kRedTicks or fewer are left of a running count.
    bool IsRed() const { return mRespawning && mCountdown <= kRedTicks; }

    // Held weakly: a level destroyed without its status 12 leaves no dangling channel behind.
    WeakPtr<CChannel> mLevelChannel;
    CChannel* mApplicationChannel = nullptr;
    qotNetInt64 mLocalNetId;  // the local peer's, taken from the level with status 0
    s32 mCountdown = 0;
    s32 mShownSeconds = 0;
    qotNetInt64 mKillerNetId;
    qotNetInt64 mVictimNetId;
    s32 mKillerEntityId = -1;
    s32 mVictimEntityId = -1;
    s32 mWeaponIndex = -1;
    s32 mBodyPart = -1;
    CPositionDesc mKillPlacement;
    s32 mWeaponItem = -1;
    u8 mKillFlags = 0;
    bool mKilled = false;
    bool mRespawning = false;
    bool mPaused = false;
    char* mKillerName = nullptr;
    char mText[kTextSize] = {};
  };

  CRespawnModule();
  ~CRespawnModule() override;

  int Init() override;
  void End() override;
  void Update(u32 ms) override { (void)ms; }
  TTypeKey GetTypeId() override { return dtl::TypeId<CRespawnModule>::Id(); }
  qot::HashStringNS GetName() override { return qot::HashStringNS(kName); }

  // The script triggers: "TARVOCK_CheckIsRespawning" raises "TARVOCK_RespawnActive" or
  // "TARVOCK_RespawnInactive"; "TARVOCK_CheckGameIsPaused" raises "Go_Shopping" while paused.
  void CheckIsRespawning();
  void CheckGameIsPaused();

  TData* GetData() const { return mData; }

 private:
  TData* mData = nullptr;
};

}  // namespace qoz::game
