#pragma once
// qoz::IGameModule: a piece of the game that runs while the game states want it (menus, the match,
// sound, the shop...). The application's module manager owns every game module, gives each active one
// a fixed-step update and offers it input before and after the GUI.
//
// A game module is also an engine module: constructing one enters it in the runtime's registry under
// its name, so that a module list loaded by the runtime ("ActiveSets") adds and enables it, and
// unloading it disables it. Destroying it takes it out of the registry again.
#include "qot/dtl/TypeId.h"
#include "qot/input/TInputEvent.h"
#include "qot/modules/IModule.h"
#include "qot/strings/HashString.h"
#include "qot/types.h"

namespace qoz {

// The identity of a module, service or message class: dtl::TypeId<T>::Id() of the class.
using TTypeKey = u32;

class IGameModule {
 public:
  IGameModule();
  virtual ~IGameModule();
  IGameModule(const IGameModule&) = delete;
  IGameModule& operator=(const IGameModule&) = delete;

  // The engine-module side. The name is empty until the runtime is up, because the registry may ask
  // for it before the string tables exist.
  virtual const char* GetNameStr();
  // Adds the module to the application's manager when absent and enables it: 0 when that succeeded.
  virtual int Enable();
  // Disables the module in the application's manager; 0.
  virtual int Disable();
  virtual int OnEnterBackground() { return 0; }
  virtual int OnEnterForeground() { return 0; }
  virtual int IsGameModule() { return 1; }
  // Game modules declare no engine-module dependencies.
  virtual const char* GetDependencies() { return ""; }

  // Called when the module becomes active; 1 on success.
  virtual int Init() = 0;
  // Called when it stops being active (disabled, removed or the manager cleared).
  virtual void End() = 0;
  // The fixed step, with the step length in milliseconds.
  virtual void Update(u32 ms) = 0;
  // Input before the GUI: nonzero takes the event.
  virtual int OnKey(const qot::input::TInputEvent& event);
  virtual int OnTouch(const qot::input::TInputEvent& event);
  // Input after the GUI, told whether someone took the event so far; answers whether it is taken now.
  virtual int OnTouchAfterGui(const qot::input::TInputEvent& event, bool consumed);
  virtual int OnAccelerometer(const qot::input::TInputEvent& event);
  virtual int OnStick(const qot::input::TInputEvent& event);
  virtual TTypeKey GetTypeId() = 0;
  virtual qot::HashStringNS GetName() = 0;

  // The module's entry in the runtime's registry of engine modules.
  qot::IModule& GetEngineModule() { return mEntry; }

 private:
  // Forwards the registry's calls to the game module that holds it.
  class CEntry : public qot::IModule {
   public:
    explicit CEntry(IGameModule& owner) : mOwner(owner) {}
    const char* GetName() override { return mOwner.GetNameStr(); }
    int Init() override { return mOwner.Enable(); }
    int Shutdown() override { return mOwner.Disable(); }
    int OnEnterBackground() override { return mOwner.OnEnterBackground(); }
    int OnEnterForeground() override { return mOwner.OnEnterForeground(); }
    int IsGameModule() override { return mOwner.IsGameModule(); }
    const char* GetDependencies() override { return mOwner.GetDependencies(); }

   private:
    IGameModule& mOwner;
  };

  CEntry mEntry;
  // GetNameStr keeps the text of the name it answered last alive.
  qot::HashStringNS mNameText;
};

}  // namespace qoz
