#pragma once
// qoz::CGameModuleManager: holds every game module of the application, keeps each one's state, gives
// each active module a fixed-step process of the runtime scheduler and hands input events to the
// active modules. Module indexes are positions in the descriptor list; kNoModule means none.
#include "gut/IGameModule.h"
#include "qot/dtl/vector.h"

namespace qoz {

class CEngine;

class CGameModuleManager {
 public:
  static constexpr u32 kNoModule = 0x7FFFFFFF;
  static constexpr u32 kPriority = 0x3000;
  static constexpr u32 kDefaultPeriod = 50;

  enum EModuleState : s32 {
    kActive = 0,
    kInactive = 1,
    kRemoved = 2,
  };

  struct TModuleDesc {
    qot::HashStringNS mName;         // GetName when added
    TTypeKey mType = 0;              // GetTypeId when added
    IGameModule* mModule = nullptr;  // owned until removed
    s32 mProcess = -1;
    s32 mState = kInactive;
  };

  CGameModuleManager() = default;
  ~CGameModuleManager();
  CGameModuleManager(const CGameModuleManager&) = delete;
  CGameModuleManager& operator=(const CGameModuleManager&) = delete;

  // Clears, remembers the engine, goes back to the default period and starts the manager's own
  // process (it purges removed descriptors and publishes the polled input). Always true.
  bool Init(CEngine* engine);
  // Ends every active module, destroys every module still held and stops the own process.
  void Clear();

  // Takes ownership; kNoModule (and nothing added) for null. The same module may be added twice.
  u32 AddModule(IGameModule* module);
  // The module's Init answer; 0 for an invalid index or a module that is active or removed.
  int EnableModule(u32 index);
  // 1 when the module was active.
  int DisableModule(u32 index);
  // Disables first when active. The descriptor stays until the next purge; from now on the module
  // object belongs to the caller.
  void RemoveModule(u32 index);
  // Removes the module (from every place it was added) and frees it. Asked during an input pass or
  // from a process of the scheduler (a module's update, the render), the module may be the one whose
  // handler is running: it is then freed once the pass has ended, or at the manager's next step.
  void DestroyModule(u32 index);
  void PurgeRemoved();

  // The first descriptor, in list order, that is not removed.
  u32 FindModuleByName(const qot::HashStringNS& name) const;
  u32 FindModuleByType(TTypeKey type) const;
  u32 FindModule(const IGameModule* module) const;

  // 0 or the current period change nothing; otherwise every active process follows.
  void SetUpdatePeriod(u32 ms);
  u32 GetUpdatePeriod() const { return mPeriod; }

  // phase 0 before the GUI, 1 after it. Answers whether the event is consumed.
  bool DispatchInputEvent(qot::input::TInputEvent& event, int phase, bool consumed);

  CEngine* GetEngine() const { return mEngine; }
  u32 GetModuleCount() const { return mDescriptors.size(); }
  const TModuleDesc& GetDesc(u32 index) const { return mDescriptors[index]; }
  // The module at index, null for an invalid index.
  IGameModule* GetModule(u32 index) const {
    return index < mDescriptors.size() ? mDescriptors[index].mModule : nullptr;
  }
  template <class T>
  T* FindModule() const {
    const u32 index = FindModuleByType(dtl::TypeId<T>::Id());
    return static_cast<T*>(GetModule(index));
  }

 private:
  void OnStep(u32 ms);
  void RefreshDebugMenu();
  void FreeDoomed();
  bool InPass() const;

  CEngine* mEngine = nullptr;
  dtl::vector<TModuleDesc> mDescriptors;
  u32 mPriority = kPriority;
  u32 mPeriod = kDefaultPeriod;
  s32 mProcess = -1;
  // Input dispatch walks the list by index; purging while one runs would shift the indexes under it.
  u32 mDispatchDepth = 0;
  bool mPurgePending = false;
  // Modules destroyed during a pass, freed when it ends or at the manager's next step.
  dtl::vector<IGameModule*> mDoomed;
};

}  // namespace qoz
