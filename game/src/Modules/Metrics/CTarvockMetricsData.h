#pragma once
// The collector's record and the helpers its sources share (not for other systems).
#include "Modules/Metrics/CTarvockMetrics.h"
#include "Modules/Metrics/CTextKeySet.h"
#include "Game/CChannel.h"
#include "gut/CGameDataQuery.h"
#include "gut/GuiServices.h"

namespace qoz::game {

class CEntity;
class CLevel;
class CPlayerProfile;

struct CTarvockMetrics::Data final : public gui::IGameDataProvider {
  Data() : mChannel("MetricsChannel") {}
  ~Data() override {
    if (CChannel* level = mLevelChannel.Get()) level->RemoveAllCallbacks(mOwner);
    mLevelChannel = nullptr;
    if (CChannel* player = mPlayerChannel.Get()) player->RemoveAllCallbacks(mOwner);
    mPlayerChannel = nullptr;
    if (CChannel* controls = mControlsChannel.Get()) controls->RemoveAllCallbacks(mOwner);
    mControlsChannel = nullptr;
  }

  qot::HashStringNS GetName() override { return qot::HashStringNS("MetricsDataProvider"); }
  bool IsPersistent() override { return true; }
  // The saved entry is not read: the values live in "MetricsSettings".
  bool Load(const resLock& dictionary) override {
    (void)dictionary;
    return true;
  }
  // Writes nothing; accounts the running time between saves.
  void Save(res::CEditResRef& dictionary) override;
  // A bound parameter shows the key it was bound with.
  const char* GetString(const gui::CGameDataQuery& query) override { return query.mKey.c_str(); }

  struct TInvitation {
    qot::HashStringCS mUserId;
    u32 mTime = 0;
  };

  // A parameter of the event being built: its name and text in mChars (offsets, the storage may
  // move), and its typed value for the dictionary.
  enum EParamKind : u8 { kParamText, kParamUInt, kParamFloat };
  struct TParam {
    u32 mName = 0;
    u32 mNameLength = 0;
    u32 mText = 0;
    u8 mKind = kParamText;
    u32 mUInt = 0;
    float mFloat = 0.0f;
  };

  CTarvockMetrics* mOwner = nullptr;
  // Weak: a channel that goes before the collector leaves it sending to nobody, not to freed memory.
  WeakPtr<CChannel> mAppChannel;
  CChannel mChannel;
  // The event being built, kept for both of its forms; each form is made when the event is sent as
  // that kind.
  dtl::vector<TParam> mPending;
  dtl::vector<char> mChars;
  dtl::svector<dtl::string> mParams;
  res::EditRes mDict;
  // The names already in mDict while it is built: a repeated one keeps its first value.
  CTextKeySet mDictKeys;
  qot::HashStringNS mCurrentState, mPreviousState;
  qot::HashStringNS mLastMode, mFirstMode;
  qot::HashStringNS mBuyLocation;
  bool mTriedSPAfterMP = false, mTriedMPAfterSP = false;
  bool mPaused = false;
  bool mPauseSoundPressed = false, mPauseControlsPressed = false, mPauseShopPressed = false, mPauseMenuPressed = false;
  bool mLayoutChanged = false, mLayoutSaved = false, mLayoutReset = false;
  bool mSessionActive = false;
  bool mInStore = false;
  bool mInLobby = false;
  bool mSquadTracking = false;
  dtl::map<qot::HashStringNS, float> mCounters;
  dtl::vector<TInvitation> mInvitations;
  s64 mSaveHookStarted = 0, mLastSaveHookTime = 0;
  u32 mSessionNumber = 0;
  u32 mSessionStart = 0, mMainMenuEnter = 0, mResultsEnter = 0, mRewardsEnter = 0, mUnlocksEnter = 0, mLobbyEnter = 0;
  u32 mPauseMissionTaps = 0;
  u32 mConsecutiveRun = 0;
  u32 mRanking = 0;
  u32 mStoreEnter = 0, mStoreTime = 0;
  s32 mLastPreviewedItem = -1, mLastBoughtItem = -1;
  float mStartCash = 0.0f, mStartXP = 0.0f;
  resLock mConfig;
  TTraceConfig mTrace;
  CSettings* mSettings = nullptr;
  WeakPtr<CChannel> mLevelChannel;
  // The match: its level, the tracked player entity and the channels listened to for it.
  WeakPtr<CLevel> mLevel;
  WeakPtr<CEntity> mPlayer;
  s32 mPlayerId = -1;
  WeakPtr<CChannel> mPlayerChannel;
  WeakPtr<CChannel> mControlsChannel;
  // Gadget item id -> the longest run of consecutive purchases of one store visit.
  dtl::map<u32, u32> mConsecutiveBuys;
  // HUD control id -> its position as the HUD editor opened (or last moved), and whether it moved.
  dtl::map<u32, dtl::pair<float, float>> mControlPositions;
  dtl::map<u32, bool> mControlMoved;
  // The GUI system whose control events are listened to (none when there was no GUI).
  void* mGuiSystem = nullptr;
};

namespace metrics {
// The active player profile, null without one.
const CPlayerProfile* ActiveProfile();
// Its "experience_points", 0 without a profile.
float ActiveXP();
// The balance TMsgQueryCoins answers on the channel; 0 when nobody answers.
u32 QueryCoins(CChannel* channel, s32 type);
// The match mode of the current configuration (-1 when nobody answers), and its game mode.
s32 QueryMatchMode(CChannel* channel, s32* gameMode);
u32 ToUnsigned(float value);
}  // namespace metrics

}  // namespace qoz::game
