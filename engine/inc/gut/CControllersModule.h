#pragma once
// qoz::CControllersModule: the game module that keeps the interactive controllers of the developer
// tools (the arc-ball camera, rotation and translation controllers). Each controller belongs to a
// group and at most one controller per group is active; the entity editor and the graphics debug
// menu find the module by its type key and activate controllers by name or by type.
#include "gut/IGameModule.h"
#include "qot/bindings/CTransformCtrl.h"
#include "qot/dtl/CRefPtr.h"
#include "qot/dtl/pair.h"
#include "qot/dtl/vector.h"

namespace qoz {

// The controllers the entity editor switches between by type; the tools that make them register
// them under these classes' type keys.
class CFreeCamCtrl;
namespace gut {
class CEntitySelectionCtrl;
}
namespace gfx {
class CWorldSnapTransformCtrl;
}

// A controller of the developer tools: counted, with a name and a group.
class IController : public dtl::CRefCount {
 public:
  IController(const qot::HashStringNS& name, const qot::HashStringNS& group) : mName(name), mGroup(group) {}

  // The type key of the controller's class (dtl::TypeId of it).
  virtual TTypeKey GetTypeId() const = 0;
  virtual void Activate() = 0;
  // The transform control behind a translation or rotation controller (its mode); null for others.
  virtual CTransformCtrl* GetTransformCtrl() { return nullptr; }

  const qot::HashStringNS& GetName() const { return mName; }
  const qot::HashStringNS& GetGroup() const { return mGroup; }

 private:
  qot::HashStringNS mName;
  qot::HashStringNS mGroup;
};

class CControllersModule : public IGameModule {
 public:
  using TControllerRef = dtl::CRefPtr<IController>;

  int Init() override { return 1; }
  // Lets go of every controller.
  void End() override;
  void Update(u32) override {}
  TTypeKey GetTypeId() override { return GetClassType(); }
  static TTypeKey GetClassType() { return dtl::TypeId<CControllersModule>::Id(); }
  qot::HashStringNS GetName() override { return qot::HashStringNS("ControllersModule"); }

  // The developer tools hand the module their controllers; a null one is ignored.
  void AddController(IController* controller);
  u32 GetControllerCount() const { return mControllers.size(); }

  // The first controller of that name; empty when none.
  TControllerRef FindController(const qot::HashStringNS& name) const;
  // The first controller, in list order, of that type key; empty when none.
  TControllerRef FindControllerByType(TTypeKey type) const;
  // Calls the controller's activation and makes it its group's active controller (the one it
  // replaces is told nothing). False when no controller has the name.
  bool ActivateController(const qot::HashStringNS& name);
  // The first controller, in list order, of that type key, activated by its name; false when none.
  bool ActivateControllerFromType(TTypeKey type);
  template <class T>
  bool ActivateControllerFromType() {
    return ActivateControllerFromType(dtl::TypeId<T>::Id());
  }
  // The active controller of the group; empty when the group has none.
  TControllerRef GetActiveController(const qot::HashStringNS& group) const;
  // Groups in order of their first activation.
  u32 GetActiveGroupCount() const { return mActive.size(); }
  // Set while the entity editor is on: the editor's controllers act on its entities.
  void SetEditorActive(bool active) { mEditorActive = active; }
  bool IsEditorActive() const { return mEditorActive; }

 private:
  dtl::vector<TControllerRef> mControllers;
  dtl::vector<dtl::pair<qot::HashStringNS, TControllerRef>> mActive;
  bool mEditorActive = false;
};

}  // namespace qoz
