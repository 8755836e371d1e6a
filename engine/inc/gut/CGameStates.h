#pragma once
// qoz::CGameStates: the application service "GameStates" through which the game's flow advances. It
// owns the root state graph, holds the triggers (script functions) states files call, takes named
// actions from script functions, modules, the GUI and the keys, delays actions on its own clock,
// raises "clock" once per second of state time, lets filters swallow actions, and switches the game
// modules on and off as states are entered.
#include "gut/CStateGraph.h"
#include "gut/GuiServices.h"
#include "gut/IAppService.h"
#include "gut/IKeyTable.h"
#include "qot/dtl/pair.h"

namespace qoz {

class CGameModuleManager;

class CGameStates : public TAppService<CGameStates>, public gut::IKeyTable {
 public:
  using TFilter = dtl::delegate<bool(const qot::HashStringNS&)>;
  static constexpr u32 kClockPeriod = 50;
  static constexpr u32 kClockPriority = 0x5000;
  // Beyond the actions queued when a walk of the queue starts, at most this many more are raised
  // in it: an action that queues itself with no delay would otherwise never let the walk end.
  static constexpr u32 kMaxExtraRaisesPerWalk = 64;

  explicit CGameStates(CGameModuleManager* modules);
  ~CGameStates() override;

  qot::HashStringNS GetName() override;

  // 1 when the current state changed.
  int SetState(const qot::HashStringNS& name);
  // "resetclock" resets the clock; otherwise the filters, then the root graph. 1 when handled.
  int RaiseAction(const qot::HashStringNS& action);
  void QueueAction(const qot::HashStringNS& action, int delayMs);
  // Queued actions keep their remaining delays.
  void ResetClock();
  void RegisterTrigger(const qot::HashStringNS& name, const gut::TTriggerCallback& body);
  void UnregisterTrigger(const qot::HashStringNS& name);
  void LoadStates(const qot::io::CFileId& file);
  qot::HashStringNS GetCurrentState() const;

  // A key pressed and not yet handled becomes an action; true when the event got marked handled.
  bool OnKeyEvent(qot::input::TInputEvent& event) override;
  // Enables the listed modules and disables those of the previous list it does not name.
  void ActivateModules(const dtl::vector<qot::HashStringNS>& modules);

  // An equal filter is held once.
  void AddActionFilter(const TFilter& filter);
  void RemoveActionFilter(const TFilter& filter);
  void AddEventListener(const gut::CStateGraph::TListener& listener);
  void RemoveEventListener(const gut::CStateGraph::TListener& listener);

  void OnClockTick(u32 elapsedMs);
  int OnGuiEvent(int kind, const qot::HashStringNS& name);

  gut::CStateGraph* GetRootGraph() const { return mRoot; }
  s32 GetClock() const { return mClock; }
  s32 GetLastSecond() const { return mLastSecond; }
  u32 GetQueuedCount() const { return mQueue.size(); }
  const dtl::vector<qot::HashStringNS>& GetEnabledModules() const { return mEnabledModules; }

 private:
  bool mHasGuiListener = false;
  dtl::vector<qot::HashStringNS> mEnabledModules;
  gut::CStateGraph* mRoot = nullptr;
  s32 mClock = 0;
  s32 mLastSecond = -1;
  dtl::vector<dtl::pair<s32, qot::HashStringNS>> mQueue;
  CGameModuleManager* mModules;
  s32 mClockProcess = -1;
  dtl::vector<TFilter> mFilters;
};

}  // namespace qoz
