#include "gut/CGameStates.h"

#include "gut/CGameModuleManager.h"
#include "qot/mem/CreateObjects.h"
#include "qot/sched/CScheduler.h"

namespace qoz {
namespace {

using NS = qot::HashStringNS;

// Made on each use: a name kept in a static would outlive a restart of the string tables.
NS ClockName() { return NS("clock"); }
NS ResetClockName() { return NS("resetclock"); }

// The key codes the states know, and the actions they raise.
struct TKeyAction {
  s32 mKey;
  const char* mAction;
};
constexpr TKeyAction kKeyActions[] = {
    {14, "LEFT"}, {15, "RIGHT"}, {16, "OK"},         {19, "LSK"},
    {20, "RSK"},  {24, "ESC"},   {52, "GAME_PAUSE"}, {80, "GAME_PAUSE"},
};
constexpr s32 kBackKey = 24;

bool Contains(const dtl::vector<NS>& list, const NS& name) {
  for (u32 i = 0; i < list.size(); ++i)
    if (list[i] == name) return true;
  return false;
}

}  // namespace

CGameStates::CGameStates(CGameModuleManager* modules) : mModules(modules) {
  mRoot = cfg::CreateObject<gut::CStateGraph>(0);
  if (mRoot) mRoot->SetGameStates(this);
  mClockProcess = qot::time::AddProcess(qot::time::TProcessDelegate(this, &CGameStates::OnClockTick),
                                        qot::time::EProcessKind_Fixed, kClockPeriod, int(kClockPriority));
  if (gut::IGuiSystem* gui = gut::GetGuiSystem()) {
    gui->AddListener(gut::IGuiSystem::TListener(this, &CGameStates::OnGuiEvent));
    mHasGuiListener = true;
  }
}

CGameStates::~CGameStates() {
  if (gut::IGuiSystem* gui = gut::GetGuiSystem())
    if (mHasGuiListener) gui->RemoveListener(gut::IGuiSystem::TListener(this, &CGameStates::OnGuiEvent));
  if (mClockProcess != -1) qot::time::RemoveProcess(mClockProcess);
  mClockProcess = -1;
  cfg::DestroyObject(0, mRoot);
  mRoot = nullptr;
}

NS CGameStates::GetName() { return NS("GameStates"); }

int CGameStates::SetState(const NS& name) { return mRoot ? mRoot->SetState(name) : 0; }

int CGameStates::RaiseAction(const NS& action) {
  if (action == ResetClockName()) {
    ResetClock();
    return 1;
  }
  // The filters present when the action arrives, each while it is still held.
  const dtl::vector<TFilter> filters = mFilters;
  for (u32 i = 0; i < filters.size(); ++i) {
    bool present = false;
    for (u32 j = 0; j < mFilters.size() && !present; ++j) present = mFilters[j] == filters[i];
    if (present && filters[i](action)) return 0;
  }
  return mRoot ? mRoot->ProcessAction(action, false) : 0;
}

void CGameStates::QueueAction(const NS& action, int delayMs) {
  mQueue.push_back(dtl::pair<s32, NS>(mClock + delayMs, action));
}

void CGameStates::ResetClock() {
  for (u32 i = 0; i < mQueue.size(); ++i) mQueue[i].first -= mClock;
  mClock = 0;
  mLastSecond = -1;
}

void CGameStates::RegisterTrigger(const NS& name, const gut::TTriggerCallback& body) {
  if (mRoot) mRoot->AddTrigger(name, body);
}

void CGameStates::UnregisterTrigger(const NS& name) {
  if (mRoot) mRoot->RemoveTrigger(name);
}

void CGameStates::LoadStates(const qot::io::CFileId& file) {
  if (mRoot) mRoot->Load(file);
}

NS CGameStates::GetCurrentState() const { return mRoot ? mRoot->GetCurrentNodeName() : NS(); }

void CGameStates::OnClockTick(u32 elapsedMs) {
  if (mRoot && !mRoot->IsWaitingForGui()) {
    mClock += s32(elapsedMs);
    while (mClock / 1000 > mLastSecond) {
      ++mLastSecond;
      if (RaiseAction(ClockName())) break;
    }
  }
  // Raising may queue, reset the clock or raise again: the queue is read afresh after each raise.
  // Actions queued during the walk may fire in it, but only so many.
  u32 budget = mQueue.size() + kMaxExtraRaisesPerWalk;
  for (u32 i = 0; i < mQueue.size() && budget;) {
    if (mQueue[i].first > mClock) {
      ++i;
      continue;
    }
    const NS action = mQueue[i].second;
    mQueue.erase(mQueue.begin() + i);
    --budget;
    RaiseAction(action);
  }
}

int CGameStates::OnGuiEvent(int kind, const NS& name) {
  if (kind == gut::IGuiSystem::kEventAction) return RaiseAction(name);
  if (kind == gut::IGuiSystem::kEventFrameDrawn && mRoot) mRoot->SetWaitingForGui(false);
  return 0;
}

bool CGameStates::OnKeyEvent(qot::input::TInputEvent& event) {
  if (event.mKind != qot::input::EInputEventKind_Button) return false;
  auto& key = static_cast<qot::input::TInputEventButton&>(event);
  if (key.mAction != qot::input::EButtonAction_Pressed || key.mHandled) return false;
  for (const TKeyAction& entry : kKeyActions) {
    if (entry.mKey != key.mKey) continue;
    int handled = RaiseAction(NS(entry.mAction));
    if (!handled && key.mKey == kBackKey) handled = RaiseAction(NS("ANDROID_BACK"));
    if (handled) key.mHandled = 1;
    break;
  }
  return key.mHandled != 0;
}

void CGameStates::ActivateModules(const dtl::vector<NS>& modules) {
  const dtl::vector<NS> previous = mEnabledModules;
  if (mModules) {
    for (u32 i = 0; i < previous.size(); ++i) {
      if (Contains(modules, previous[i])) continue;
      const u32 index = mModules->FindModuleByName(previous[i]);
      if (index != CGameModuleManager::kNoModule && mModules->GetDesc(index).mState == CGameModuleManager::kActive)
        mModules->DisableModule(index);
    }
    for (u32 i = 0; i < modules.size(); ++i) {
      const u32 index = mModules->FindModuleByName(modules[i]);
      if (index != CGameModuleManager::kNoModule && mModules->GetDesc(index).mState == CGameModuleManager::kInactive)
        mModules->EnableModule(index);
    }
  }
  mEnabledModules = modules;
}

void CGameStates::AddActionFilter(const TFilter& filter) {
  for (u32 i = 0; i < mFilters.size(); ++i)
    if (mFilters[i] == filter) return;
  mFilters.push_back(filter);
}

void CGameStates::RemoveActionFilter(const TFilter& filter) {
  for (u32 i = 0; i < mFilters.size(); ++i) {
    if (mFilters[i] != filter) continue;
    mFilters.erase(mFilters.begin() + i);
    return;
  }
}

void CGameStates::AddEventListener(const gut::CStateGraph::TListener& listener) {
  if (mRoot) mRoot->AddListener(listener);
}

void CGameStates::RemoveEventListener(const gut::CStateGraph::TListener& listener) {
  if (mRoot) mRoot->RemoveListener(listener);
}

}  // namespace qoz
