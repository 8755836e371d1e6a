#include "gut/CGfxDebugMode.h"

#include <cstdio>

#include "gfx/api/CAnimLayerList.h"
#include "gfx/api/CFixedPoseController.h"
#include "gfx/api/CScnAnimPlayer.h"
#include "gfx/api/CScnGrp.h"
#include "gut/CControllersModule.h"
#include "gut/CEngine.h"
#include "gut/CGameApp.h"
#include "gut/CGameModuleManager.h"
#include "qot/debug/Log.h"
#include "qot/bindings/CExpose.h"
#include "qot/debug/dsk/CCtrlDesc.h"
#include "qot/ptable/CPropTable.h"
#include "sal/crt.h"

namespace qoz {

namespace {

using NS = qot::HashStringNS;
using qot::io::CFileId;

constexpr const char* kMenuItem = "GfxDebugModeMenu";

// The actions of the mode's bound object in the order tools list them, with their file parameters.
struct TAction {
  const char* name;
  const char* first;
  const char* second;
};
constexpr TAction kActions[] = {
    {"Clear scene", nullptr, nullptr},
    {"Clear state", nullptr, nullptr},
    {"Create group", "Group file", nullptr},
    {"Create anim", "Anim file", nullptr},
    {"Create animated skeleton", "Skeleton file", "Anim file"},
    {"Create state machine", "State machine file", nullptr},
    {"Create animated group", "Group file", "Anim file"},
    {"Create group with state machine", "Group file", "State machine file"},
    {"Set anim to selection", "Anim file", nullptr},
    {"Toogle skeleton convention", nullptr, nullptr},
    {"Toogle root controller", nullptr, nullptr},
    {"Toogle skeleton show", nullptr, nullptr},
    {"Clear selection", nullptr, nullptr},
    {"Select gfx debug mode camera", nullptr, nullptr},
};
constexpr u32 kActionCount = sizeof(kActions) / sizeof(kActions[0]);

template <class T>
u32 TypeOf() {
  return dtl::TypeId<T>::Id();
}

// The node types whose bound objects offer the mode's node actions.
template <class F>
void ForNodeTypes(F&& call) {
  call(TypeOf<gfx::CScnCam>());
  call(TypeOf<gfx::CScnObj>());
  call(TypeOf<gfx::CScnFrame>());
}

// The node a bound scene object stands for, by the type it was bound as.
gfx::CScnFrame* NodeOf(u32 type, const void* object) {
  void* p = const_cast<void*>(object);
  if (!p) return nullptr;
  if (type == TypeOf<gfx::CScnFrame>()) return static_cast<gfx::CScnFrame*>(p);
  if (type == TypeOf<gfx::CScnObj>()) return static_cast<gfx::CScnObj*>(p);
  if (type == TypeOf<gfx::CScnGrp>()) return static_cast<gfx::CScnGrp*>(p);
  if (type == TypeOf<gfx::CScnCam>()) return static_cast<gfx::CScnCam*>(p);
  return nullptr;
}

// Parameter n of an action: the table's entry n when it holds a file id, else the empty id.
CFileId FileParam(const CPropTable& params, u32 n) {
  const CFileId* id = params.GetValue<CFileId>(n);
  return id ? *id : CFileId();
}

void ChangeControllersModule(CGameModuleManager* modules, bool enable) {
  if (!modules) return;
  const u32 index = modules->FindModuleByType(CControllersModule::GetClassType());
  if (index == CGameModuleManager::kNoModule) return;
  const s32 state = modules->GetDesc(index).mState;
  if (enable && state == CGameModuleManager::kInactive) modules->EnableModule(index);
  else if (!enable && state == CGameModuleManager::kActive) modules->DisableModule(index);
}

}  // namespace

// --- the bindings of the mode's own object ---

qot::TBindingMethods TGfxDebugModeBindings::Methods() {
  qot::TBindingMethods m;
  m.mGetActions = qot::TBindGetHandler(&TGfxDebugModeBindings::GetActions);
  m.mDoAction = qot::TBindActionHandler(&TGfxDebugModeBindings::DoAction);
  return m;
}

bool TGfxDebugModeBindings::GetActions(u32 type, CPropTable& out, const void* object) {
  if (type != CGfxDebugMode::GetClassType() || !object) return true;
  out.Add<NS>(NS("Category"), NS("GfxDebugMode"));
  for (const TAction& action : kActions) {
    CPropTable params;
    params.CreateBody();
    if (action.first) params.Add<CFileId>(NS(action.first), CFileId());
    if (action.second) params.Add<CFileId>(NS(action.second), CFileId());
    out.Add<CPropTable>(NS(action.name), params);
  }
  return true;
}

bool TGfxDebugModeBindings::DoAction(u32 type, CPropTable& params, void* object, const NS& name) {
  if (type != CGfxDebugMode::GetClassType() || !object) return true;
  static_cast<CGfxDebugMode*>(object)->RunAction(name, params);
  return true;
}

// --- life ---

CGfxDebugMode::~CGfxDebugMode() {
  End();
  mSkeletons.clear();
}

int CGfxDebugMode::Init() {
  CGameApp* app = CGameApp::GetInstance();
  return Start(app ? app->GetEngine() : nullptr, app ? app->GetModuleManager() : nullptr);
}

int CGfxDebugMode::Start(CEngine* engine, CGameModuleManager* modules) {
  End();
  if (!engine) {
    End();
    return 0;
  }
  mEngine = engine;
  mModules = modules;
  // A camera of the mode's own: the view must not follow the player while the mode runs.
  mDebugCamera.Take(engine, "GfxDebugCamera");
  engine->AddPreRenderCallback(CEngine::TFrameCallback(this, &CGfxDebugMode::DrawSkeletons));
  qot::RegisterBindings(GetClassType(), mBindings);
  qot::dbg::dsk::CMenuStripDesc strip = qot::GetExposeRootTable();
  // A second enabling replaces the item rather than listing the mode twice.
  strip.RemoveStripSubItem(NS(kMenuItem));
  qot::dbg::dsk::CStripItemDesc item(NS(kMenuItem), qotBindedObj(GetClassType(), nullptr, this, this), nullptr, nullptr);
  item.GetAttach().SetTitle(NS("GfxDebugMode"));
  strip.AddStripSubItem(item);
  strip.Refresh(1);
  const qot::TBindingMethods nodes = NodeMethods();
  ForNodeTypes([&nodes](u32 type) { qot::RegisterBindings(type, nodes); });
  mRegistered = true;
  ChangeControllersModule(modules, true);
  return 1;
}

void CGfxDebugMode::End() {
  if (mRegistered) qot::UnregisterBindings(GetClassType(), mBindings);
  // The editor's selection counts the node the mode published in it, and the exposer outlives the
  // scene: left there, the node would be let go after the graphics modules are gone.
  ForgetPublished();
  mCurrent = gfxScnFrame();
  mDebugCamera.GiveBack();
  if (mEngine) mEngine->RemovePreRenderCallback(CEngine::TFrameCallback(this, &CGfxDebugMode::DrawSkeletons));
  mEngine = nullptr;
  if (mRegistered) {
    qot::ExposeObjectDestroyed(qotBindedObj(GetClassType(), nullptr, this, this));
    qot::dbg::dsk::CMenuStripDesc strip = qot::GetExposeRootTable();
    strip.RemoveStripSubItem(NS(kMenuItem));
    strip.Refresh(1);
    const qot::TBindingMethods nodes = NodeMethods();
    ForNodeTypes([&nodes](u32 type) { qot::UnregisterBindings(type, nodes); });
    mRegistered = false;
    ChangeControllersModule(mModules, false);
  }
  mModules = nullptr;
}

void CGfxDebugMode::Update(u32) {
  // Kept ones close up in one pass, in their order, however many leave at once.
  u32 kept = 0;
  for (u32 i = 0; i < mSkeletons.size(); ++i) {
    gfx::CScnFrame* root = mSkeletons[i].Get() ? mSkeletons[i].Get()->GetRoot() : nullptr;
    // Only the skeleton holds the object: the scene let it go.
    if (root && root->GetRefCount() == 1) continue;
    if (kept != i) mSkeletons[kept] = mSkeletons[i];
    ++kept;
  }
  if (kept < mSkeletons.size()) mSkeletons.erase(mSkeletons.begin() + kept, mSkeletons.end());
  const qotSelection selection = qot::GetSelection(NS(), false);
  const qotBindedObj selected = selection.GetSelected(0);
  const u32 type = selected.GetType();
  if (type != TypeOf<gfx::CScnFrame>() && type != TypeOf<gfx::CScnObj>() && type != TypeOf<gfx::CScnGrp>()) return;
  gfx::CScnFrame* node = NodeOf(type, selected.GetConstObject());
  if (node && node != mCurrent.Get()) mCurrent = gfxScnFrame(node);
}

void CGfxDebugMode::DrawSkeletons(unsigned) {
  for (u32 i = 0; i < mSkeletons.size(); ++i) mSkeletons[i].Draw();
}

int CGfxDebugMode::OnKey(const qot::input::TInputEvent& event) {
  if (event.mKind != qot::input::EInputEventKind_Button) return 0;
  const auto& key = static_cast<const qot::input::TInputEventButton&>(event);
  if (key.mAction != qot::input::EButtonAction_Released || !(key.mModifiers & 1)) return 0;
  switch (key.mKey) {
    case kKeyToggleSkeleton:
      if (mCurrent.GetKind() == gfx::kKindObject) ToggleSkeletonShow(mCurrent.GetObject());
      break;
    case kKeyToggleRoot:
      ToggleRootController();
      break;
    case kKeyLoadCommandLine:
      LoadFromCommandLine();
      break;
    default:
      break;
  }
  return 0;
}

// --- actions ---

void CGfxDebugMode::RunAction(const NS& name, const CPropTable& params) {
  u32 index = kActionCount;
  for (u32 i = 0; i < kActionCount; ++i)
    if (name == NS(kActions[i].name)) {
      index = i;
      break;
    }
  const CFileId first = FileParam(params, 0), second = FileParam(params, 1);
  switch (index) {
    case 0: ClearScene(); break;
    case 1: Select(gfxScnFrame()); break;
    case 2: CreateGroup(first); break;
    case 3: CreateAnim(first, first); break;
    case 4: CreateAnim(first, second); break;
    case 5: CreateStateMachine(first); break;
    case 6:
      CreateGroup(first);
      CreateAnim(second, second);
      break;
    case 7:
      CreateGroup(first);
      CreateStateMachine(second);
      break;
    case 8: SetAnimToSelection(first); break;
    case 9: ToggleSkeletonConvention(); break;
    case 10: ToggleRootController(); break;
    case 11:
      if (mCurrent.GetKind() == gfx::kKindObject) ToggleSkeletonShow(mCurrent.GetObject());
      break;
    case 12: Select(gfxScnFrame()); break;
    case 13: SelectDebugCamera(); break;
    default: break;
  }
}

void CGfxDebugMode::ForgetPublished() {
  if (!mPublished) return;
  const qotSelection selection = qot::GetSelection(NS(), false);
  if (selection.IsSelected(mPublished, TypeOf<gfx::CScnFrame>())) selection.Clear();
  mPublished = nullptr;
}

void CGfxDebugMode::Select(const gfxScnFrame& frame) {
  if (frame == mCurrent) return;
  mCurrent = frame;
  if (frame.IsEmpty()) return;
  gfx::CScnFrame* node = frame.Get();
  qot::ExposeSelect(qotBindedObj(TypeOf<gfx::CScnFrame>(), node, node, node), NS());
  mPublished = node;
}

void CGfxDebugMode::CreateGroup(const CFileId& groupFile) {
  if (!mEngine) return;
  const NS name = groupFile.GetFileName().IsEmpty() ? NS() : NS(groupFile.GetFileName().GetFullName().c_str());
  const resLock lock = mEngine->LockResource(resFileId(groupFile));
  if (!lock.IsValid() && !groupFile.IsEmpty())
    qot::dbg::Log(qot::dbg::kLogWarning, qot::dbg::kLogLibraryGut, "GfxDebug: the group file \"%s\" could not be read; its group stays empty",
                 groupFile.GetFullPathString().c_str());
  const gfxScnGrp group = mEngine->GetScene().LoadGroup(name, lock.IsValid() ? lock.GetRef() : resRef());
  const gfxScnFrame first = group.FindFirstOfKind(gfx::kKindObject);
  if (first) Select(first);
  else if (group) Select(group.GetFrame());
}

NS CGfxDebugMode::NextDummyName() {
  char text[32];
  sal::SPrintf(text, s32(sizeof text), "DummyObj%d", mDummyCounter);
  ++mDummyCounter;
  return NS(text);
}

void CGfxDebugMode::Apply(const gfxScnFrame& node, const anm::CAnimResRef& animation) const {
  const anm::TPlayParams play;
  if (node.GetKind() == gfx::kKindGroup) {
    const gfxScnGrp group = node.GetGroup();
    group.GetAnimation().Apply(animation, play, 0);
    group.GetExtraAnimation().Apply(animation, play, 0);
  } else if (node.GetKind() == gfx::kKindObject) {
    const gfxScnObj object = node.GetObject();
    if (const dtl::CRefPtr<gfx::CAnimLayerList> layers = object.GetAnimLayerList())
      layers->GetAnimation().Apply(animation, play, 0);
    object.GetExtraAnimation().Apply(animation, play, 0);
  }
}

void CGfxDebugMode::CreateAnim(const CFileId& modelFile, const CFileId& animFile) {
  if (!mEngine) return;
  const anm::CAnimResRef b = mEngine->LoadAnimation(resFileId(animFile));
  anm::CAnimResRef a = mEngine->LoadAnimation(resFileId(modelFile));
  if (!a.IsValid()) a = b;
  if (!b.IsValid()) {
    if (!animFile.IsEmpty())
      qot::dbg::Log(qot::dbg::kLogWarning, qot::dbg::kLogLibraryGut, "GfxDebug: the animation \"%s\" could not be read", animFile.GetFullPathString().c_str());
    return;
  }
  const gfxScene& scene = mEngine->GetScene();
  if (!b.IsCharacter()) {
    if (mCurrent) {
      Apply(mCurrent, b);
      return;
    }
    const NS name = NextDummyName();
    char groupName[64];
    sal::SPrintf(groupName, s32(sizeof groupName), "%s_Group", name.c_str());
    const gfxScnGrp group = scene.CreateGroup(NS(groupName));
    const gfxScnObj object = group.CreateObjectFromAnimation(name, a);
    Apply(group.GetFrame(), b);
    if (object) {
      ToggleSkeletonShow(object);
      Select(object.GetFrame());
    }
    return;
  }
  // Each load makes a new animation object: one resource is one loaded file.
  const bool same = a == b || a->GetRef() == b->GetRef();
  if (!same || !mCurrent) {
    gfxScnGrp group = scene.FindGroup(NS("DummyGroup"));
    if (!group) group = scene.CreateGroup(NS("DummyGroup"));
    const gfxScnObj object = group.CreateObjectFromAnimation(NextDummyName(), a);
    Select(object.GetFrame());
    Apply(object.GetFrame(), b);
    if (mCurrent.GetKind() == gfx::kKindObject) ToggleSkeletonShow(mCurrent.GetObject());
    return;
  }
  if (mCurrent.GetKind() == gfx::kKindObject) Apply(mCurrent, b);
}

void CGfxDebugMode::SetAnimToSelection(const CFileId& animFile) {
  if (!mEngine) return;
  const anm::CAnimResRef animation = mEngine->LoadAnimation(resFileId(animFile));
  if (animation.IsValid() && mCurrent) Apply(mCurrent, animation);
}

void CGfxDebugMode::CreateStateMachine(const CFileId&) {}

gutDebugSkeleton CGfxDebugMode::FindSkeleton(const gfxScnObj& object) const {
  for (const gutDebugSkeleton& s : mSkeletons)
    if (object && s.Get() && s.Get()->GetRoot() == object.Get()) return s;
  return gutDebugSkeleton();
}

void CGfxDebugMode::ToggleSkeletonShow(const gfxScnObj& object) {
  if (!object) return;
  for (u32 i = 0; i < mSkeletons.size(); ++i) {
    if (!mSkeletons[i].Get() || mSkeletons[i].Get()->GetRoot() != object.Get()) continue;
    if (mSkeletons[i].GetShownState() == 1) mSkeletons[i].SetShownState(0);
    else mSkeletons.erase(mSkeletons.begin() + i);
    return;
  }
  const gutDebugSkeleton skeleton(object);
  if (skeleton.IsEmpty()) return;
  skeleton.SetShownState(1);
  mSkeletons.push_back(skeleton);
}

void CGfxDebugMode::ToggleSkeletonConvention() {
  if (mCurrent.GetKind() != gfx::kKindObject) return;
  const gutDebugSkeleton skeleton = FindSkeleton(mCurrent.GetObject());
  if (skeleton.IsEmpty()) return;
  const u32 c = skeleton.GetConvention();
  if (c == 2) skeleton.SetConvention(1);
  else if (c == 1 || c == 0) skeleton.SetConvention(2);
}

void CGfxDebugMode::ToggleRootController() {
  if (mCurrent.GetKind() != gfx::kKindObject) return;
  const gfxScnObj object = mCurrent.GetObject();
  if (gfx::CRootController::Cast(object.GetController())) {
    const dtl::CRefPtr<gfx::CFixedPoseController> fixed = gfx::CFixedPoseController::Create();
    object.SetController(fixed.get());
  } else {
    const dtl::CRefPtr<gfx::CRootController> root = gfx::CRootController::Create();
    object.SetController(root.get());
  }
}

void CGfxDebugMode::ClearScene() {
  Select(gfxScnFrame());
  // Left in the editor's selection, the node the mode published would come back as the current
  // frame at the next Update and keep a removed object, and its skeleton, alive.
  ForgetPublished();
  if (mEngine) mEngine->GetScene().Unload(resFileId());
}

void CGfxDebugMode::SelectDebugCamera() {
  mDebugCamera.Show();
}

bool CGfxDebugMode::ReadOption(const qot::CCommandLine& line, const char* name, char (&out)[kOptionBuffer]) {
  out[0] = 0;
  // One byte more than the buffer tells a value that fits from one that would be cut.
  char value[kOptionBuffer + 1];
  line.GetOptionString(name, value, s32(sizeof value), "");
  if (sal::StrLen(value) >= kOptionBuffer) {
    qot::dbg::Log(qot::dbg::kLogError, qot::dbg::kLogLibraryGut, "GfxDebug: the value of -%s is longer than %u characters and is not used", name,
                 kOptionBuffer - 1);
    return false;
  }
  sal::StrCopy(out, s32(sizeof out), value, -1);
  return true;
}

void CGfxDebugMode::LoadFromCommandLine() {
  CGameApp* app = CGameApp::GetInstance();
  if (!app) return;
  mEngine = app->GetEngine();
  LoadFrom(app->GetCommandLine());
}

void CGfxDebugMode::LoadFrom(const qot::CCommandLine& line) {
  char mesh[kOptionBuffer], anim[kOptionBuffer], machine[kOptionBuffer];
  const bool hasMesh = line.HasOption("mesh") && ReadOption(line, "mesh", mesh);
  const bool hasAnim = line.HasOption("anim") && ReadOption(line, "anim", anim);
  const bool hasMachine = line.HasOption("state_machine") && ReadOption(line, "state_machine", machine);
  if (hasMesh) {
    CreateGroup(CFileId(mesh));
    if (hasAnim) CreateAnim(CFileId(anim), CFileId(anim));
    else if (hasMachine) CreateStateMachine(CFileId(machine));
    qot::dbg::Log(qot::dbg::kLogProgress, qot::dbg::kLogLibraryGut, "GfxDebug: -mesh \"%s\"%s%s selected \"%s\"", mesh, hasAnim ? " with -anim " : "", hasAnim ? anim : "",
                mCurrent.GetName().c_str());
    std::fflush(stdout);
  } else if (hasMachine) {
    CreateStateMachine(CFileId(machine));
  }
}

// --- the scene nodes' actions ---

qot::TBindingMethods CGfxDebugMode::NodeMethods() {
  qot::TBindingMethods m;
  m.mGetActions = qot::TBindGetHandler(this, &CGfxDebugMode::GetNodeActions);
  m.mDoAction = qot::TBindActionHandler(this, &CGfxDebugMode::DoNodeAction);
  return m;
}

bool CGfxDebugMode::GetNodeActions(u32 type, CPropTable& out, const void* object) {
  gfx::CScnFrame* node = NodeOf(type, object);
  if (!node) return true;
  CPropTable none;
  none.CreateBody();
  const u32 kind = node->GetKind();
  if (type == TypeOf<gfx::CScnCam>() || (type == TypeOf<gfx::CScnFrame>() && kind == gfx::kKindCamera))
    out.Add<CPropTable>(NS("Set active"), none);
  else if (type == TypeOf<gfx::CScnObj>() || type == TypeOf<gfx::CScnGrp>() ||
           (type == TypeOf<gfx::CScnFrame>() && (kind == gfx::kKindObject || kind == gfx::kKindGroup)))
    out.Add<CPropTable>(NS("Select on debug mode"), none);
  return true;
}

bool CGfxDebugMode::DoNodeAction(u32 type, CPropTable&, void* object, const NS& name) {
  if (!object) return false;
  gfx::CScnFrame* node = NodeOf(type, object);
  if (!node) return true;
  const u32 kind = node->GetKind();
  if (name == NS("Set active") &&
      (type == TypeOf<gfx::CScnCam>() || (type == TypeOf<gfx::CScnFrame>() && kind == gfx::kKindCamera))) {
    if (mEngine) mEngine->SetCamera(gfxScnCam(gfx::CScnFrame::AsCamera(node)));
  } else if (name == NS("Select on debug mode") &&
             (type == TypeOf<gfx::CScnObj>() || type == TypeOf<gfx::CScnGrp>() ||
              (type == TypeOf<gfx::CScnFrame>() && (kind == gfx::kKindObject || kind == gfx::kKindGroup)))) {
    Select(gfxScnFrame(node));
  }
  return true;
}

}  // namespace qoz
