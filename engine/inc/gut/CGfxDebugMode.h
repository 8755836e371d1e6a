#pragma once
// "GfxDebug": the graphics debug mode, a developer module (developer key 31 toggles it). It puts
// graphics content into the engine's running scene and lets a developer look at it: a group from a
// group file, an animation on a skeleton or on the selected node, debug skeletons of objects, the
// object's transform controller switched between root motion and a fixed pose, the debug camera
// restored and the scene emptied. Its actions are those of a bound object of type CGfxDebugMode
// (category "GfxDebugMode", menu item "GfxDebugModeMenu" of the exposer's menu strip), so the remote
// inspector runs them; every camera, object, group and frame also offers "Set active" or "Select on
// debug mode". Keys '6', '.' and '=' and the options "mesh", "anim" and "state_machine" drive it too.
#include "gut/CDebugCamera.h"
#include "gfx/api/Handles.h"
#include "gut/CDebugSkeleton.h"
#include "gut/IGameModule.h"
#include "qot/bindings/TBindManager.h"
#include "qot/dtl/vector.h"
#include "qot/io/CFileId.h"
#include "qot/modules/CCommandLine.h"

namespace qoz {

class CEngine;
class CGameModuleManager;

// The bindings record of the mode's own bound object: GetActions and DoAction only.
struct TGfxDebugModeBindings {
  static bool GetActions(u32 type, CPropTable& out, const void* object);
  static bool DoAction(u32 type, CPropTable& params, void* object, const qot::HashStringNS& name);
  static qot::TBindingMethods Methods();
};

class CGfxDebugMode : public IGameModule {
 public:
  // The values of "mesh", "anim" and "state_machine" are read into buffers of this size; a longer one
  // is refused whole.
  static constexpr u32 kOptionBuffer = 512;
  static constexpr s32 kKeyToggleSkeleton = 0x36;  // '6'
  static constexpr s32 kKeyToggleRoot = 0x2E;      // '.'
  static constexpr s32 kKeyLoadCommandLine = 0x3D; // '='

  CGfxDebugMode() = default;
  ~CGfxDebugMode() override;

  int Init() override;
  // Init on the given engine and module manager (Init takes the application's).
  int Start(CEngine* engine, CGameModuleManager* modules);
  void End() override;
  void Update(u32 ms) override;
  int OnKey(const qot::input::TInputEvent& event) override;
  int OnTouch(const qot::input::TInputEvent&) override { return 0; }
  int OnAccelerometer(const qot::input::TInputEvent&) override { return 0; }
  int OnStick(const qot::input::TInputEvent&) override { return 0; }
  qot::HashStringNS GetName() override { return qot::HashStringNS("GfxDebug"); }
  TTypeKey GetTypeId() override { return GetClassType(); }
  static TTypeKey GetClassType() { return dtl::TypeId<CGfxDebugMode>::Id(); }

  // The operations behind the actions and keys.
  void Select(const gfxScnFrame& frame);
  void CreateGroup(const qot::io::CFileId& groupFile);
  void CreateAnim(const qot::io::CFileId& modelFile, const qot::io::CFileId& animFile);
  void SetAnimToSelection(const qot::io::CFileId& animFile);
  // No state-machine service exists: nothing happens.
  void CreateStateMachine(const qot::io::CFileId& stateMachineFile);
  void ToggleSkeletonShow(const gfxScnObj& object);
  void ToggleSkeletonConvention();
  void ToggleRootController();
  void ClearScene();
  void SelectDebugCamera();
  // The application's command line; nothing without an application.
  void LoadFromCommandLine();
  void LoadFrom(const qot::CCommandLine& line);
  // Runs the action of that name (letter case aside) with the parameters read by position.
  void RunAction(const qot::HashStringNS& name, const CPropTable& params);
  void DrawSkeletons(unsigned ms);

  // The scene-node actions: "Set active" on cameras, "Select on debug mode" on objects and groups.
  bool GetNodeActions(u32 type, CPropTable& out, const void* object);
  bool DoNodeAction(u32 type, CPropTable& params, void* object, const qot::HashStringNS& name);

  CEngine* GetEngine() const { return mEngine; }
  // The mode's own camera, made like the one shown when it was enabled; the one shown then comes back
  // at End.
  const gfxScnCam& GetDebugCamera() const { return mDebugCamera.GetCamera(); }
  const gfxScnFrame& GetCurrentFrame() const { return mCurrent; }
  const dtl::vector<gutDebugSkeleton>& GetSkeletons() const { return mSkeletons; }
  s32 GetDummyCounter() const { return mDummyCounter; }
  // The skeleton kept for the object; empty when none.
  gutDebugSkeleton FindSkeleton(const gfxScnObj& object) const;

 private:
  qot::TBindingMethods NodeMethods();
  void Apply(const gfxScnFrame& node, const anm::CAnimResRef& animation) const;
  qot::HashStringNS NextDummyName();
  // Clears the editor's selection when it still holds the node the mode published there.
  void ForgetPublished();
  // Reads an option into the buffer; false (with a message) for one that does not fit.
  static bool ReadOption(const qot::CCommandLine& line, const char* name, char (&out)[kOptionBuffer]);

  qot::TBindingMethods mBindings = TGfxDebugModeBindings::Methods();
  CEngine* mEngine = nullptr;
  CDebugCamera mDebugCamera;
  gfxScnFrame mCurrent;
  dtl::vector<gutDebugSkeleton> mSkeletons;
  s32 mDummyCounter = 0;
  CGameModuleManager* mModules = nullptr;
  // The node last published as the editor's selection (not counted: only compared).
  const void* mPublished = nullptr;
  bool mRegistered = false;
};

}  // namespace qoz
