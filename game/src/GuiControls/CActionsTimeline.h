#pragma once
// Layout type "ActionsTimeline": a developer control that follows the level's tick counter and keeps
// a window of recent ticks, paused and scrolled by TMsgActionsTimelineEvents addressed to its name.
// It draws nothing and does nothing per step: only the window is kept, for the action log's views.
//
// What every game control shares: it derives from gui::CCustomControlBase, registers its properties
// from custom index 0 (the host keeps them after its own base properties), draws only when its host
// redraws and steps with the GUI every 33 ms.
#include "Game/WeakPtr.h"
#include "gui/CCustomControlBase.h"

namespace qoz::game {

class CActionLogMgr;
class CChannel;
struct TMsgActionsTimelineEvents;
struct TMsgOnTick;

class CActionsTimeline final : public gui::CCustomControlBase, public CWeakRefTarget {
 public:
  enum EProperty : u32 { PROP_TICK_SIZE = 0, PROP_RED_COLOR, PROP_BLACK_COLOR, PROP_GREY_COLOR };
  enum ECommand : s32 {
    COMMAND_TOGGLE_PAUSE = 0,
    COMMAND_NEXT = 1,
    COMMAND_PREVIOUS = 2,
    COMMAND_NEXT_10 = 3,
    COMMAND_PREVIOUS_10 = 4,
  };

  static gui::CCustomControlBase* Create();

  CActionsTimeline() = default;
  ~CActionsTimeline() override;

  void OnLoad(const resLock& entry) override;
  void OnRegisterProperties() override;

  void OnTick(const TMsgOnTick* msg);
  void OnTimelineEvent(const TMsgActionsTimelineEvents* msg);

  u32 GetFirstTick() const { return mFirstTick; }
  u32 GetLastTick() const { return mLastTick; }
  u32 GetCurrentTick() const { return mCurrentTick; }
  bool IsPaused() const { return mPaused; }
  CActionLogMgr* GetActionLog() const { return mActionLog; }

 private:
  void FollowCurrentTick();
  void Move(s32 ticks);
  void StopListening();

  u32 mFirstTick = 0;
  u32 mLastTick = 0;
  u32 mCurrentTick = 0;
  bool mPaused = false;
  CActionLogMgr* mActionLog = nullptr;
  // The channels it listens on, held weakly: a level that goes first leaves nothing dangling.
  WeakPtr<CChannel> mLevelChannel;
  WeakPtr<CChannel> mAppChannel;
};

}  // namespace qoz::game
