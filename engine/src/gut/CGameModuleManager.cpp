#include "gut/CGameModuleManager.h"

#include "gut/CGameApp.h"
#include "gut/IKeyTable.h"
#include "qot/bindings/CExpose.h"
#include "qot/input/Input.h"
#include "qot/mem/CreateObjects.h"
#include "qot/sched/CScheduler.h"

namespace qoz {
namespace {

using qot::input::TInputEvent;

bool IsValidIndex(u32 index, u32 size) { return index != CGameModuleManager::kNoModule && index < size; }

// The unconsumed key goes to the game states' key table.
bool OfferToGameStates(TInputEvent& event) {
  CGameApp* app = CGameApp::GetInstance();
  IAppService* service = app ? app->GetServiceByType(dtl::TypeId<CGameStates>::Id()) : nullptr;
  gut::IKeyTable* table = dynamic_cast<gut::IKeyTable*>(service);
  return table && table->OnKeyEvent(event);
}

}  // namespace

CGameModuleManager::~CGameModuleManager() { Clear(); }

bool CGameModuleManager::Init(CEngine* engine) {
  Clear();
  mEngine = engine;
  mPriority = kPriority;
  mPeriod = kDefaultPeriod;
  mProcess = qot::time::AddProcess(qot::time::TProcessDelegate(this, &CGameModuleManager::OnStep),
                                   qot::time::EProcessKind_Fixed, mPeriod, int(mPriority));
  return true;
}

void CGameModuleManager::Clear() {
  // End every active module first: an End may still talk to the others.
  for (u32 i = 0; i < mDescriptors.size(); ++i) {
    if (mDescriptors[i].mState != kActive) continue;
    mDescriptors[i].mState = kInactive;
    qot::time::RemoveProcess(mDescriptors[i].mProcess);
    mDescriptors[i].mProcess = -1;
    mDescriptors[i].mModule->End();
  }
  // Each module once, and never one that was removed: that one is its caller's now.
  dtl::vector<IGameModule*> doomed;
  for (u32 i = 0; i < mDescriptors.size(); ++i) {
    IGameModule* module = mDescriptors[i].mModule;
    bool skip = false;
    for (u32 j = 0; j < mDescriptors.size() && !skip; ++j)
      skip = mDescriptors[j].mModule == module && (mDescriptors[j].mState == kRemoved || j < i);
    if (!skip) doomed.push_back(module);
  }
  mDescriptors.clear();
  for (u32 i = 0; i < doomed.size(); ++i) cfg::DestroyObject(0, doomed[i]);
  FreeDoomed();
  mEngine = nullptr;
  if (mProcess >= 0) qot::time::RemoveProcess(mProcess);
  mProcess = -1;
  mPurgePending = false;
}

u32 CGameModuleManager::AddModule(IGameModule* module) {
  if (!module) return kNoModule;
  TModuleDesc desc;
  desc.mName = module->GetName();
  desc.mType = module->GetTypeId();
  desc.mModule = module;
  desc.mState = kInactive;
  mDescriptors.push_back(desc);
  const u32 index = mDescriptors.size() - 1;
  RefreshDebugMenu();
  return index;
}

int CGameModuleManager::EnableModule(u32 index) {
  if (!IsValidIndex(index, mDescriptors.size()) || mDescriptors[index].mState != kInactive) return 0;
  IGameModule* module = mDescriptors[index].mModule;
  mDescriptors[index].mProcess = qot::time::AddProcess(qot::time::TProcessDelegate(module, &IGameModule::Update),
                                                       qot::time::EProcessKind_Fixed, mPeriod, int(mPriority));
  mDescriptors[index].mState = kActive;
  // Init may add modules and so move the list: nothing of it is held across the call.
  return module->Init();
}

int CGameModuleManager::DisableModule(u32 index) {
  if (!IsValidIndex(index, mDescriptors.size()) || mDescriptors[index].mState != kActive) return 0;
  TModuleDesc& desc = mDescriptors[index];
  desc.mState = kInactive;
  qot::time::RemoveProcess(desc.mProcess);
  desc.mProcess = -1;
  desc.mModule->End();
  return 1;
}

void CGameModuleManager::RemoveModule(u32 index) {
  if (!IsValidIndex(index, mDescriptors.size()) || mDescriptors[index].mState == kRemoved) return;
  DisableModule(index);
  mDescriptors[index].mState = kRemoved;
}

void CGameModuleManager::DestroyModule(u32 index) {
  if (!IsValidIndex(index, mDescriptors.size()) || mDescriptors[index].mState == kRemoved) return;
  IGameModule* module = mDescriptors[index].mModule;
  // A module added twice would otherwise stay reachable, and freed again, through its other place.
  for (u32 i = 0; i < mDescriptors.size(); ++i)
    if (mDescriptors[i].mModule == module) RemoveModule(i);
  // Without room to remember it, a module doomed during a pass leaks rather than being freed under its
  // caller.
  if (InPass()) mDoomed.push_back(module);
  else cfg::DestroyObject(0, module);
}

bool CGameModuleManager::InPass() const {
  // Updates and the render run as the scheduler's processes: the module asking may be the one whose
  // step is running.
  return mDispatchDepth || qot::time::IsSchedulerAdvancing();
}

void CGameModuleManager::FreeDoomed() {
  // A destructor may destroy another module: take the list before walking it.
  while (!mDoomed.empty()) {
    dtl::vector<IGameModule*> doomed;
    doomed.swap(mDoomed);
    for (u32 i = 0; i < doomed.size(); ++i) cfg::DestroyObject(0, doomed[i]);
  }
}

void CGameModuleManager::PurgeRemoved() {
  if (mDispatchDepth) {
    mPurgePending = true;
    return;
  }
  mPurgePending = false;
  for (u32 i = mDescriptors.size(); i-- > 0;)
    if (mDescriptors[i].mState == kRemoved) mDescriptors.erase(mDescriptors.begin() + i);
}

u32 CGameModuleManager::FindModuleByName(const qot::HashStringNS& name) const {
  for (u32 i = 0; i < mDescriptors.size(); ++i)
    if (mDescriptors[i].mState != kRemoved && mDescriptors[i].mName == name) return i;
  return kNoModule;
}

u32 CGameModuleManager::FindModuleByType(TTypeKey type) const {
  for (u32 i = 0; i < mDescriptors.size(); ++i)
    if (mDescriptors[i].mState != kRemoved && mDescriptors[i].mType == type) return i;
  return kNoModule;
}

u32 CGameModuleManager::FindModule(const IGameModule* module) const {
  for (u32 i = 0; i < mDescriptors.size(); ++i)
    if (mDescriptors[i].mState != kRemoved && mDescriptors[i].mModule == module) return i;
  return kNoModule;
}

void CGameModuleManager::SetUpdatePeriod(u32 ms) {
  if (ms == 0 || ms == mPeriod) return;
  mPeriod = ms;
  for (u32 i = 0; i < mDescriptors.size(); ++i)
    if (mDescriptors[i].mState == kActive) qot::time::SetProcessPeriod(mDescriptors[i].mProcess, ms);
  if (mProcess >= 0) qot::time::SetProcessPeriod(mProcess, ms);
}

bool CGameModuleManager::DispatchInputEvent(TInputEvent& event, int phase, bool consumed) {
  const s32 kind = event.mKind;
  if (kind == qot::input::EInputEventKind_Touch && mDescriptors.empty()) return false;
  // Keys and tilt are not dispatched after the GUI; sticks carry no phase.
  if (phase != 0 && (kind == qot::input::EInputEventKind_Button || kind == qot::input::EInputEventKind_Accelerometer))
    return false;
  const bool afterGui = phase != 0 && kind == qot::input::EInputEventKind_Touch;

  // Modules present when the pass starts, each while still active at its turn; one added during
  // the pass waits for the next event.
  const u32 count = mDescriptors.size();
  ++mDispatchDepth;
  bool result = false;
  for (u32 i = 0; i < count && i < mDescriptors.size(); ++i) {
    if (mDescriptors[i].mState != kActive) continue;
    IGameModule* module = mDescriptors[i].mModule;
    int answer = 0;
    switch (kind) {
      case qot::input::EInputEventKind_Button:
        answer = module->OnKey(event);
        break;
      case qot::input::EInputEventKind_Touch:
        answer = afterGui ? module->OnTouchAfterGui(event, consumed) : module->OnTouch(event);
        break;
      case qot::input::EInputEventKind_Accelerometer:
        answer = module->OnAccelerometer(event);
        break;
      case qot::input::EInputEventKind_Stick:
        answer = module->OnStick(event);
        break;
      default:
        break;
    }
    if (afterGui) {
      result = result || answer != 0;
    } else if (answer) {
      result = true;
      break;
    }
  }
  --mDispatchDepth;
  if (!mDispatchDepth) {
    if (!InPass()) FreeDoomed();
    if (mPurgePending) PurgeRemoved();
  }
  if (kind == qot::input::EInputEventKind_Button && !result) return OfferToGameStates(event);
  return result;
}

void CGameModuleManager::OnStep(u32) {
  // No module's step is on the stack under the manager's own.
  if (!mDispatchDepth) FreeDoomed();
  PurgeRemoved();
  qot::input::UpdateStates(qot::time::GetSchedulerTime());
}

void CGameModuleManager::RefreshDebugMenu() {
  qot::dbg::dsk::CStripItemDesc item;
  if (!qot::GetExposeRootTable().FindStripSubItem("QozMenu", item)) return;
  const qotBindedObj none;
  const qotBindedObj& object = item.GetAttach().GetParam<qot::bindingparams::Value<qotBindedObj>>(none);
  if (object.IsValid()) qot::ExposeNotifyObject(object);
}

}  // namespace qoz
