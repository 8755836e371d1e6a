#include "gui/widgets/CGfxViews.h"

#include <cmath>

#include "anm/CAnimRes.h"
#include "anm/PlayClock.h"
#include "gfx/api/CAPI.h"
#include "gfx/api/CAnimLayerList.h"
#include "gfx/api/CScene.h"
#include "gfx/api/CScnCam.h"
#include "gfx/desc/NodeDesc.h"
#include "gui/CGuiSystem.h"
#include "gui/CLayout.h"
#include "GuiReport.h"
#include "qot/mem/CreateObjects.h"
#include "qot/tasks/CTaskQueue.h"
#include "qot/tick/Screen.h"

namespace qoz::gui {

namespace {
using NS = qot::HashStringNS;
using TVec = GVec3<float>;
}  // namespace

void PlaceLayerAbove(const gfxGuiLayer& layer, const gfxGuiLayer& below) {
  if (layer.IsEmpty()) return;
  layer.MoveToBottom();
  const gfxGui gui = gfx::CAPI::GetGui();
  for (u32 i = 0; i < gui.GetLayerCount(); ++i) {
    layer.MoveUp();
    if (gui.GetLayer(i).Get() == below.Get()) break;
  }
}

// ---- CGfxObject ----

CControl* CGfxObject::Make() { return cfg::CreateObject<CGfxObject>(0); }

void CGfxObject::RegisterProperties() {
  RegisterBaseProperties();
  RegisterProperty(kDistance, NS("distance"), 5.0f, false, kCurveBezier, 1000);
  RegisterProperty(kYaw, NS("yaw"), 0.0f, false, kCurveBezier, 1000);
  RegisterProperty(kPitch, NS("pitch"), 0.0f, false, kCurveBezier, 1000);
  RegisterProperty(kModel, NS("model"), resFileId(), false, kCurveBezier, 1000);
  RegisterProperty(kAnimation, NS("animation"), resFileId(), false, kCurveBezier, 1000);
}

qot::HashStringNS CGfxObject::Named(const char* suffix) const {
  dtl::string name(mBaseName);
  name.append(suffix);
  return NS(name.c_str());
}

void CGfxObject::Init(const resLock& entry, CContext* context, CGameDataManager* data) {
  CControl::Init(entry, context, data);
  if (!gfx::CAPI::IsAvailable()) return;
  const NS own = GetName();
  if (own.IsEmpty()) mBaseName.format("CGfxObject_%lx", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(this)));
  else mBaseName = own.c_str();
  const NS base(mBaseName.c_str());

  const gfxWorld world = gfx::CAPI::GetWorld();
  mScene = world.FindScene(base);
  if (mScene.IsEmpty()) {
    mScene = world.CreateScene(base);
    mMadeScene = true;
  }
  mGroup = mScene.CreateGroup(Named("_Group"));

  const resFileId model = GetResFileIdProperty(kModel);
  if (!model.IsEmpty() && !mGroup.IsEmpty()) {
    const resRef description = gfx::CAPI::GetManager().GetResource(model);
    if (description.IsEmpty()) {
      Report("gui: 3D view \"%s\": its model \"%s\" cannot be read", mBaseName.c_str(), model.GetFullPath());
    } else {
      mModel = mGroup.CreateObject(base);
      if (!mModel.IsEmpty() && !gfx::LoadObjectDesc(resLock(description), *mModel.Get(), resLock(), qotTaskQueue())) {
        Report("gui: 3D view \"%s\": its model \"%s\" does not load", mBaseName.c_str(), model.GetFullPath());
        mGroup.RemoveChild(mModel.GetFrame());
        mModel = gfxScnObj();
      }
    }
  }

  const gfxGui gui = gfx::CAPI::GetGui();
  const gfxGuiScene sceneDraw = gui.CreateSceneObj(Named("_SceneDraw"));
  sceneDraw.SetScene(mScene);

  mCamera = mGroup.CreateCamera(Named("_Camera"));
  if (gfx::CScnCam* camera = mCamera.Get()) {
    camera->SetEye(TVec(10, 10, 10));
    camera->SetUp(TVec(0, -1, 0));
    camera->LookAt(TVec(0, 1, 0));
    camera->SetProjection(0.53f, qot::GetScreenAspect(), 1.0f, 2000.0f, gfx::CScnCam::kVertical);
  }

  mDebugDrawer = gui.CreateDebugDrawer(Named("_DebugDraw"));
  mLayer = gui.CreateLayer(Named("_Layer"), 1);
  mLayer.AddObject(sceneDraw);
  mLayer.AddObject(mDebugDrawer);
  mLayer.SetCamera(mCamera);
  if (CLayout* layout = GetLayout()) PlaceLayerAbove(mLayer, layout->GetLayer());
  mLastUpdate = 0;
}

CGfxObject::~CGfxObject() {
  if (!gfx::CAPI::IsAvailable()) return;
  if (mLayer) {
    gfx::CAPI::GetGui().RemoveLayer(mLayer);
    mLayer.RemoveAllObjects();
  }
  // A scene found in the world belongs to whoever made it and stays, but what this control put in it
  // leaves with it, or every reload of the layout would add one more model; a scene the control made
  // leaves the world with it, or every control name ever shown would keep one.
  if (mModel && mGroup) mGroup.RemoveChild(mModel.GetFrame());
  if (mCamera && mGroup) mGroup.RemoveChild(mCamera.GetFrame());
  if (mMadeScene && mScene) {
    mScene.Get()->Clear();
    gfx::CAPI::GetWorld().DestroyScene(mScene);
  }
  mDebugDrawer = gfxGuiObj();
  mLayer = gfxGuiLayer();
  mCamera = gfxScnCam();
  mModel = gfxScnObj();
  mGroup = gfxScnGrp();
  mScene = gfxScene();
}

void CGfxObject::Update(u32 now) {
  if (mScene) {
    // The clock is unsigned: the step is taken modulo 2^32 and held to what the scene's step can count.
    const u32 step = now - mLastUpdate;
    mScene.Update(step > 0x7FFFFFFFu ? 0x7FFFFFFF : s32(step));
  }
  mLastUpdate = now;
  CControl::Update(now);
}

void CGfxObject::Draw(CCanvas&) {
  gfx::CScnCam* camera = mCamera.Get();
  if (!camera) return;
  PlaceCamera(*camera);
  if (IsPropertyChanged(kAnimation)) ApplyAnimation();
}

void CGfxObject::PlaceCamera(gfx::CScnCam& camera) {
  const float yaw = GetCurrentFloatProperty(kYaw), pitch = GetCurrentFloatProperty(kPitch);
  const float distance = GetCurrentFloatProperty(kDistance);
  // An eye on the point it looks at has no view: the camera stays where it was.
  if (!(std::fabs(distance) > 0.0f) || !std::isfinite(distance * distance)) return;
  const float cy = std::cos(yaw), sy = std::sin(yaw), cp = std::cos(pitch), sp = std::sin(pitch);
  const TVec offset = TVec(cp * cy, cp * sy, sp) * distance;
  TVec up(-cy * sp, -sy * sp, cp);
  // The camera looks down its -Z axis (from the target to the eye: the offset) with X to the right of
  // the screen.
  TVec right = Cross(up, offset);
  Normalize(right);
  Normalize(up);
  float x = 0, y = 0, w = 0, h = 0;
  GetCurrentPosition(x, y);
  GetCurrentSize(w, h);
  const float screenW = float(qot::GetVirtualWidth()), screenH = float(qot::GetVirtualHeight());
  const float aspect = qot::GetScreenAspect();
  TVec target(0, 0, 0);
  if (screenW > 0.0f && screenH > 0.0f && aspect != 0.0f && std::isfinite(aspect)) {
    const float hx = 0.4f * distance * (2.0f * (x + w * 0.5f) / screenW - 1.0f);
    const float hy = 0.4f * distance / aspect * (1.0f - 2.0f * (y + h) / screenH);
    target = right * -hx - up * hy;
  }
  // A control placed so far off that the shift swallows the offset keeps the plain orbit.
  const TVec eye = target + offset;
  const TVec view = eye - target;
  if (!std::isfinite(Dot(eye, eye)) || !(Dot(view, view) > 0.25f * distance * distance)) target = TVec(0, 0, 0);
  camera.SetLookAt(target + offset, target, up);
}

void CGfxObject::ApplyAnimation() {
  // Marked applied whether or not it loads, so a file that does not load is not tried every frame.
  ClearPropertyChanged(kAnimation);
  const anm::CAnimResRef clip = anm::LoadAnimRes(GetResFileIdProperty(kAnimation));
  if (!clip.IsValid()) return;
  const gfxScnObj model(mGroup.GetFirstChild());
  gfx::CAnimLayerList* list = model.GetAnimLayerList().get();
  if (!list) return;
  // The record's defaults are this view's play: from the start, at speed 1, looping, not mirrored.
  list->GetAnimation().Apply(clip, anm::TPlayParams(), 0);
}

// ---- CGfxScene ----

CControl* CGfxScene::Make() { return cfg::CreateObject<CGfxScene>(0); }

void CGfxScene::RegisterProperties() {
  RegisterBaseProperties();
  RegisterProperty(kFile, NS("file"), resFileId(), false, kCurveBezier, 1000);
}

void CGfxScene::Init(const resLock& entry, CContext* context, CGameDataManager* data) {
  CControl::Init(entry, context, data);
  dtl::string name(GetName().c_str());
  name.append("_Scene");
  mScene = gfx::CAPI::GetWorld().CreateScene(NS(name.c_str()));
  const resFileId file = GetResFileIdProperty(kFile);
  if (mScene && !file.IsEmpty() && mScene.Load(file, 0, true) != 1)
    Report("gui: 3D scene view \"%s\": the scene \"%s\" does not load", GetName().c_str(), file.GetFullPath());
  if (CGuiSystem* system = CGuiSystem::Get()) {
    system->AddListener(gut::IGuiSystem::TListener(this, &CGfxScene::OnGuiEvent));
    mListening = true;
  }
  if (CLayout* layout = GetLayout())
    PlaceLayerAbove(gfx::CAPI::GetGui().FindLayer(NS("SceneDraw")), layout->GetLayer());
}

CGfxScene::~CGfxScene() {
  if (mListening)
    if (CGuiSystem* system = CGuiSystem::Get()) system->RemoveListener(gut::IGuiSystem::TListener(this, &CGfxScene::OnGuiEvent));
  if (mScene) {
    mScene.Get()->Clear();
    // Every control makes a scene of its own: one left in the world would stay there, emptied, after
    // each reload of the layout.
    gfx::CAPI::GetWorld().DestroyScene(mScene);
    mScene = gfxScene();
  }
}

int CGfxScene::OnGuiEvent(int kind, const qot::HashStringNS& name) {
  if (kind != 0 || !mScene) return 0;
  if (const gfxScnSequence sequence = mScene.FindSequence(name)) {
    sequence.Play(1.0f);
    return 1;
  }
  if (const gfxScnTrigger trigger = mScene.FindTrigger(name)) {
    trigger.Execute();
    return 1;
  }
  return 0;
}

}  // namespace qoz::gui
