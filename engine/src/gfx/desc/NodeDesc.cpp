#include "gfx/desc/NodeDesc.h"

#include "api/SceneReader.h"
#include "desc/DescValues.h"
#include "gfx/api/CIrradianceVolume.h"
#include "gfx/api/CManager.h"
#include "gfx/api/CRenderer.h"
#include "gfx/api/CScnCam.h"
#include "gfx/api/CScnGrp.h"
#include "gfx/api/CScnObj.h"
#include "gfx/api/CScnOccluder.h"
#include "gfx/api/CVisualPS.h"
#include "gfx/visuals/EffectVisuals.h"
#include "gfx/api/CVisualStd.h"
#include "gfx/desc/ParticleDesc.h"
#include "gfx/api/CWorld.h"
#include "gfx/api/Names.h"
#include "gfx/desc/MaterialDesc.h"
#include "gfx/desc/StdVisualDesc.h"
#include "gfx/api/NamedList.h"
#include "qot/mem/CreateObjects.h"
#include "sal/crt.h"

namespace qoz::gfx {

namespace {

using TId = qot::HashStringNS;
using desc::AddFloats;
using desc::Find;

const qot::HashStringConst kTypeKey("Type");
const qot::HashStringConst kUserName("UserName");
const qot::HashStringConst kTarget("Target");
const qot::HashStringConst kFlagsKey("Flags");
const qot::HashStringConst kPositionKey("Position");
const qot::HashStringConst kRotationKey("Rotation");
const qot::HashStringConst kScaleKey("Scale");
const qot::HashStringConst kLayerKey("Layer");
const qot::HashStringConst kShaderParamsKey("shaderparams");
const qot::HashStringConst kDiffusePasses("DiffusePasses");
const qot::HashStringConst kReflectionPasses("ReflectionPasses");
const qot::HashStringConst kPlannarReflector("PlannarReflector");
const qot::HashStringConst kVisualsKey("Visuals");
const qot::HashStringConst kVisualsOut("visuals");
const qot::HashStringConst kLOD("LOD");
const qot::HashStringConst kFovKey("fov");
const qot::HashStringConst kNearKey("near");
const qot::HashStringConst kFarKey("far");
const qot::HashStringConst kAspectKey("aspectratio");
const qot::HashStringConst kHeightKey("Height");
const qot::HashStringConst kVerticesKey("Vertices");
const qot::HashStringConst kSilhouette("silhouette");
const qot::HashStringConst kChildsKey("Childs");
const qot::HashStringConst kChildsOut("childs");
const qot::HashStringConst kSceneKey("Scene");
const qot::HashStringConst kPropertiesKey("Properties");
const qot::HashStringConst kAnimatable("Animatable");
const qot::HashStringConst kObjectType("Object");
const qot::HashStringConst kCameraType("Camera");
const qot::HashStringConst kDummyType("Dummy");
const qot::HashStringConst kPrimitiveType("Primitive");
const qot::HashStringConst kLightType("Light");
const qot::HashStringConst kOccluderType("Occluder");
const qot::HashStringConst kFrameType("Frame");
const qot::HashStringConst kLightTypeKey("LightType");
const qot::HashStringConst kDirectional("Directional");
const qot::HashStringConst kPoint("Point");
const qot::HashStringConst kIrradianceVolume("IrradianceVolume");
const qot::HashStringConst kLightVolume("LightVolume");
const qot::HashStringConst kVisStdKind("visStd");
const qot::HashStringConst kIntensityKey("Intensity");
const qot::HashStringConst kSinPeriodKey("IntensitySinPeriod");
const qot::HashStringConst kSinRndKey("IntensitySinRndFactor");
const qot::HashStringConst kSinAmplitudeKey("IntensitySinAmplitude");
const qot::HashStringConst kDirectionKey("Direction");
const qot::HashStringConst kColorKey("Color");
const qot::HashStringConst kRangeKey("Range");

// How deep the node readers are: a description nests node trees at most kMaxNodeDepth deep.
u32 gDepth = 0;

struct TDepth {
  bool ok;
  TDepth() : ok(gDepth < kMaxNodeDepth) {
    if (ok) ++gDepth;
  }
  ~TDepth() {
    if (ok) --gDepth;
  }
};

const char* TypeName(u32 kind) {
  static const char* const kNames[9] = {"Object", "Camera", "Group", "Frame", "Dummy",
                                         "Light",  "Occluder", "Frame", "PlannarReflector"};
  return kind < 9 ? kNames[kind] : "Unknown";
}

res::CEditResRef FindOrAddDict(res::CEditResRef& dict, const TId& key) {
  res::CEditResRef found = dict.Find(key);
  if (!found.IsEmpty()) return found;
  const auto added = dict.AddPair(key, res::TYPE_DICT);
  return added.ok ? added.value : res::CEditResRef();
}

u32 ReadFlags(const resLock& cell) {
  if (desc::IsNumber(cell)) return cell.AsUInt(0);
  if (cell.GetType() != res::TYPE_ARRAY) return 0;
  u32 flags = 0;
  for (u32 i = 0; i < cell.GetSize(); ++i) flags |= FlagFromName(cell.Item(i).AsId(TId()));
  return flags;
}

// The real description of a node written in the older form: wrapped in "Scene"/"Childs", under its
// own name or else first; the wrapper's key then names the node.
resLock Unwrap(const resLock& dict, const CScnNode& node, TId* userName) {
  if (dict.GetType() != res::TYPE_DICT) return dict;
  if (dict.DictFind(kTypeKey.Get()).IsValid() || dict.DictFind(kAnimatable.Get()).IsValid()) return dict;
  const resLock childs = Find(Find(dict, kSceneKey.Get()), kChildsKey.Get());
  if (childs.GetType() != res::TYPE_DICT || childs.GetSize() == 0) return dict;
  const resLock own = childs.DictFind(node.GetName());
  if (own.IsValid()) return own;
  if (userName) *userName = childs.DictKey(0).AsId(TId());
  return childs.DictVal(0);
}

// The first "Object" entry of the root's "scene"/"childs": how whole files describe one object.
resLock UnwrapObjectFile(const resLock& dict) {
  if (dict.GetType() != res::TYPE_DICT || !dict.IsRoot()) return dict;
  const resLock scene = dict.DictFind(kSceneKey.Get());
  if (!scene.IsValid()) return dict;
  const resLock childs = Find(scene, kChildsKey.Get());
  for (u32 i = 0; i < childs.GetSize(); ++i) {
    const resLock entry = childs.DictVal(i);
    if (Find(entry, kTypeKey.Get()).AsId(TId()) == kObjectType.Get()) return entry;
  }
  return dict;
}

// ---- visuals ----

struct TVisualLoad {
  dtl::CRefPtr<CScnObj> object;
  resLock visuals;
  resLock previous;
  u32 next = 0;
  qot::CTaskQueue* queue = nullptr;
  qotTask task;
};

dtl::vector<TVisualLoad*>*& PendingLoads() {
  static dtl::vector<TVisualLoad*>* sPending = nullptr;
  return sPending;
}

// A load taken away from outside its task: the task, should its queue still run, finds nothing.
void DetachFromTask(TVisualLoad* load) {
  if (!load->task.IsValid()) return;
  load->task->mParameter = dtl::any_ptr();
  load->task.SetState(qot::ETaskState_Finished);
  load->task.Reset();
}

void FreeLoad(TVisualLoad* load) {
  if (dtl::vector<TVisualLoad*>* pending = PendingLoads()) {
    for (u32 i = 0; i < pending->size(); ++i) {
      if ((*pending)[i] != load) continue;
      (*pending)[i] = pending->back();
      pending->pop_back();
      break;
    }
    if (pending->empty()) {
      cfg::DestroyObject(0, pending);
      PendingLoads() = nullptr;
    }
  }
  cfg::DestroyObject(0, load);
}

enum EStep { kStepDone, kStepContinue, kStepError };

// Reads a visual again in place with its kind's reader; false when the kind has none here.
bool RereadVisual(CVisual& visual, const resLock& entry, const resLock& previous, bool& read) {
  if (visual.GetType() == CVisualPS::GetKindName()) {
    read = LoadParticleSystemDesc(entry, static_cast<CVisualPS&>(visual), previous, qotTaskQueue());
    return true;
  }
  if (const TEffectKind* effect = FindEffectKind(visual.GetType())) {
    read = effect->mRead(entry, visual, previous, qotTaskQueue());
    return true;
  }
  if (visual.GetType() != kVisStdKind.Get()) {
    NotAvailable("visual description reader of this kind");
    return false;
  }
  read = LoadStdVisualDesc(entry, static_cast<CVisualStd&>(visual), previous, qotTaskQueue());
  return true;
}

EStep LoadVisualStep(TVisualLoad& load) {
  CScnObj& object = *load.object;
  const resLock& visuals = load.visuals;
  if (load.next >= visuals.GetSize()) {
    object.Refresh(true);
    return kStepDone;
  }
  const u32 i = load.next++;
  const TId name = visuals.DictKey(i).AsId(TId());
  if (name.IsEmpty()) return kStepError;
  resRef keep;
  const resLock cell = visuals.DictVal(i);
  const resLock entry = reader::Resolve(cell, keep);
  if (entry.GetType() != res::TYPE_DICT) return kStepError;
  const resLock previous = Find(load.previous, name);
  const TId type = entry.DictFind(kTypeKey.Get()).AsId(kVisStdKind.Get());
  const s32 at = object.FindVisual(name);
  if (at >= 0) {
    const CVisual::TRef existing = object.GetVisualAt(u32(at));
    if (existing && existing->GetType() == type) {
      if (desc::SameContent(entry, previous)) return kStepContinue;
      bool read = false;
      if (!RereadVisual(*existing, entry, previous, read)) return kStepError;
      if (!read) object.RemoveVisualAt(object.FindVisual(name));
      return kStepContinue;
    }
    object.RemoveVisualAt(at);
  }
  CManager* manager = CManager::Get();
  if (!manager) return kStepError;
  const CVisual::TRef visual = cell.GetType() == res::TYPE_FILEID ? manager->CreateVisualFromFile(cell.GetFileId())
                                                                  : manager->CreateVisual(entry, type);
  if (!visual) return kStepError;
  object.AddVisual(name, visual, entry.DictFind(kLOD.Get()).AsUInt(1));
  return kStepContinue;
}

int LoadVisualsTask(int, qotTask, dtl::any_ptr& parameter) {
  TVisualLoad* load = parameter.get<TVisualLoad>();
  if (!load) return qot::ETaskState_Error;
  const EStep step = LoadVisualStep(*load);
  if (step == kStepContinue) return qot::ETaskState_Running;
  load->task.Reset();
  FreeLoad(load);
  parameter = dtl::any_ptr();
  return step == kStepDone ? qot::ETaskState_Finished : qot::ETaskState_Error;
}

bool LoadVisuals(CScnObj& object, const resLock& visuals, const resLock& previous, const qotTaskQueue& queue) {
  TVisualLoad* load = cfg::CreateObject<TVisualLoad>(0);
  if (!load) return false;
  load->object = &object;
  load->visuals = visuals;
  load->previous = previous;
  if (queue.IsValid()) {
    dtl::vector<TVisualLoad*>*& pending = PendingLoads();
    if (!pending) pending = cfg::CreateObject<dtl::vector<TVisualLoad*>>(0);
    if (!pending || !pending->push_back(load)) {
      FreeLoad(load);
      return false;
    }
    load->queue = queue.Get();
    qot::CTaskQueue::AddTask(load->task, queue, qot::TTaskDelegate(&LoadVisualsTask), dtl::any_ptr(load),
                             TId("LoadVisuals"));
    if (!load->task.IsValid()) {
      FreeLoad(load);
      return false;
    }
    return true;
  }
  bool ok = true;
  for (EStep step = kStepContinue; step != kStepDone;) {
    step = LoadVisualStep(*load);
    if (step == kStepError) ok = false;
    if (step == kStepError && load->next >= visuals.GetSize()) {
      object.Refresh(true);
      break;
    }
  }
  FreeLoad(load);
  return ok;
}

// ---- node tree ----

bool KindMatches(const TId& type, const CScnFrame& frame, bool parentIsObject) {
  const u32 kind = frame.GetKind();
  if (type == kObjectType.Get()) return kind == kKindObject;
  if (type == kCameraType.Get()) return kind == kKindCamera;
  if (type == kLightType.Get()) return kind == kKindLight;
  // "Dummy" makes the same plain node as "Primitive": both read it again.
  if (type == kPrimitiveType.Get() || type == kDummyType.Get()) return kind == kKindDummy;
  if (type == kOccluderType.Get()) return kind == kKindOccluder;
  if (type == kFrameType.Get()) return kind == kKindFrame || kind == kKindBone;
  if (type == kPlannarReflector.Get()) return kind == kKindReflector && parentIsObject;
  return false;
}

bool ReadByKind(const TId& type, const resLock& d, CScnFrame& frame, const resLock& previous,
                const qotTaskQueue& queue) {
  if (type == kObjectType.Get()) return LoadObjectDesc(d, *CScnFrame::AsObject(&frame), previous, queue);
  if (type == kCameraType.Get()) return LoadCameraDesc(d, *CScnFrame::AsCamera(&frame), previous, queue);
  if (type == kLightType.Get()) return LoadLightDesc(d, static_cast<CScnNode&>(frame), previous, queue);
  if (type == kPrimitiveType.Get() || type == kDummyType.Get())
    return LoadNodeDesc(d, static_cast<CScnNode&>(frame), previous, queue);
  if (type == kOccluderType.Get()) return LoadOccluderDesc(d, *CScnFrame::AsOccluder(&frame), previous);
  return LoadFrameDesc(d, frame, previous, queue);
}

CScnObj* ParentObject(CScnFrame& parent) {
  CScnFrame* owner = parent.GetOwner();
  return owner && owner->GetKind() == kKindObject ? CScnFrame::AsObject(owner) : nullptr;
}

}  // namespace

void ForgetVisualLoads(const qotTaskQueue& queue) {
  dtl::vector<TVisualLoad*>* pending = PendingLoads();
  if (!pending || !queue.IsValid()) return;
  dtl::vector<TVisualLoad*> dropped;
  for (TVisualLoad* load : *pending)
    if (load->queue == queue.Get()) dropped.push_back(load);
  for (TVisualLoad* load : dropped) {
    DetachFromTask(load);
    FreeLoad(load);
  }
}

void ForgetAllVisualLoads() {
  while (dtl::vector<TVisualLoad*>* pending = PendingLoads()) {
    if (pending->empty()) {
      cfg::DestroyObject(0, pending);
      PendingLoads() = nullptr;
      break;
    }
    DetachFromTask(pending->back());
    FreeLoad(pending->back());
  }
}

// ---- readers ----

bool LoadFrameDesc(const resLock& d, CScnFrame& frame, const resLock& previous, const qotTaskQueue& queue) {
  TDepth depth;
  if (!depth.ok) return false;
  const resLock properties = Find(d, kPropertiesKey.Get());
  const resLock flags = Find(properties, kFlagsKey.Get());
  if (flags.IsValid()) frame.SetFlags((ReadFlags(flags) & ~kLayerMask) | (frame.GetFlags() & kLayerMask));
  frame.SetLocalPosition(desc::Vec3Or(Find(properties, kPositionKey.Get()), GVec3<float>(0, 0, 0)));
  frame.SetLocalRotation(desc::QuatOr(Find(properties, kRotationKey.Get()), TQuat(0, 0, 0, 1)));
  return LoadNodeChildren(d, frame, previous, queue);
}

bool LoadNodeDesc(const resLock& d, CScnNode& node, const resLock& previous, const qotTaskQueue& queue) {
  TId wrappedName;
  const resLock real = Unwrap(d, node, &wrappedName);
  const resLock old = previous.IsValid() ? Unwrap(previous, node, nullptr) : resLock();
  const bool ok = LoadFrameDesc(real, node, old, queue);
  if (!wrappedName.IsEmpty()) node.mUserName = wrappedName;
  const resLock userName = Find(real, kUserName.Get());
  if (userName.GetType() == res::TYPE_ID) node.mUserName = userName.GetId();
  const resLock target = Find(real, kTarget.Get());
  if (target.GetType() == res::TYPE_ID) node.SetTarget(CScnFrame::FindByName(&node, target.GetId(), 1));
  return ok;
}

bool LoadCameraDesc(const resLock& d, CScnCam& camera, const resLock& previous, const qotTaskQueue& queue) {
  const bool ok = LoadNodeDesc(d, camera, previous, queue);
  const resLock properties = Find(Unwrap(d, camera, nullptr), kPropertiesKey.Get());
  if (properties.GetType() != res::TYPE_DICT) return ok;
  // Each value must be a finite number: a cell of another type is refused, not taken for its bits.
  float fov = camera.GetFov(camera.GetFovKind()), nearZ = camera.GetNear(), farZ = camera.GetFar(), aspect = 0.0f;
  bool read = true;
  struct TValue {
    const qot::HashStringConst* key;
    float* out;
  };
  for (const TValue& v : {TValue{&kFovKey, &fov}, TValue{&kNearKey, &nearZ}, TValue{&kFarKey, &farZ}}) {
    const resLock cell = properties.DictFind(v.key->Get());
    if (cell.IsValid() && !desc::ReadFloat(cell, *v.out)) read = false;
  }
  const resLock ratio = properties.DictFind(kAspectKey.Get());
  const bool vertical = ratio.IsValid();
  if (vertical && (!desc::ReadFloat(ratio, aspect) || aspect == 0.0f)) read = false;
  if (!read) return false;
  const float screen = desc::ScreenAspect(camera.GetAspect() > 0.0f ? camera.GetAspect() : 1.0f);
  const bool set = vertical ? camera.SetProjection(fov / aspect, screen, nearZ, farZ, CScnCam::kVertical)
                            : camera.SetProjection(fov, screen, nearZ, farZ, CScnCam::kHorizontal);
  return ok && set;
}

// Three numbers keep the alpha there was.
GColor<float> ColorOr(const resLock& cell, const GColor<float>& def) {
  float v[4] = {def.r, def.g, def.b, def.a};
  if (!desc::ReadFloats(cell, v, 4) && !desc::ReadFloats(cell, v, 3)) return def;
  return GColor<float>(v[0], v[1], v[2], v[3]);
}

bool LoadLightDesc(const resLock& d, CScnNode& node, const resLock& previous, const qotTaskQueue& queue) {
  if (!LoadNodeDesc(d, node, previous, queue)) return false;
  CScnLight* light = CScnLight::AsLight(&node);
  if (!light) return false;
  const resLock whole = Unwrap(d, node, nullptr);
  const resLock properties = Find(whole, kPropertiesKey.Get());
  light->mBaseIntensity = desc::FloatOr(Find(properties, kIntensityKey.Get()), light->mBaseIntensity);
  const resLock period = Find(properties, kSinPeriodKey.Get());
  // A period is a count of milliseconds: anything else (negative, past 32 bits, not a number) keeps
  // the one there was.
  float periodMs = 0.0f;
  if (desc::ReadFloat(period, periodMs) && periodMs >= 0.0f && periodMs <= 2147483647.0f)
    light->mFlickerPeriod = s32(period.AsUInt(u32(light->mFlickerPeriod)));
  light->mFlickerRandom = desc::FloatOr(Find(properties, kSinRndKey.Get()), light->mFlickerRandom);
  light->mFlickerAmplitude = desc::FloatOr(Find(properties, kSinAmplitudeKey.Get()), light->mFlickerAmplitude);
  light->SetIntensity(light->mBaseIntensity);
  const TId type = Find(properties, kLightTypeKey.Get()).AsId(TId());
  if (type == kDirectional.Get()) {
    if (CScnLightDirectional* directional = CScnLight::AsDirectionalLight(light)) {
      directional->SetDirection(desc::Vec3Or(Find(properties, kDirectionKey.Get()), directional->mDirection));
      directional->mColor = ColorOr(Find(properties, kColorKey.Get()), directional->mColor);
    }
  } else if (type == kPoint.Get()) {
    if (CScnLightPoint* point = CScnLight::AsPointLight(light)) {
      point->mColor = ColorOr(Find(properties, kColorKey.Get()), point->mColor);
      point->SetRange(desc::FloatOr(Find(properties, kRangeKey.Get()), point->GetRange()));
    }
  } else if (type == kIrradianceVolume.Get() || type == kLightVolume.Get()) {
    CIrradianceVolume* volume = CScnLight::AsIrradianceVolume(light);
    return volume && LoadIrradianceVolumeDesc(whole, *volume);
  }
  return true;
}

bool LoadObjectDesc(const resLock& dIn, CScnObj& object, const resLock& previousIn, const qotTaskQueue& queue) {
  if (dIn.GetType() != res::TYPE_DICT || dIn.GetSize() == 0) {
    while (object.GetBoneCount()) object.RemoveBoneAt(object.GetBoneCount() - 1);
    while (object.GetVisualCount()) object.RemoveVisualAt(s32(object.GetVisualCount() - 1));
    for (CScnFrame* child = object.GetFirstChild(); child;) {
      CScnFrame* next = child->GetNextSibling();
      CScnFrame::DetachIfMovable(child);
      child = next;
    }
    object.RemoveReflector();
    object.Refresh(true);
    return true;
  }
  const resLock d = UnwrapObjectFile(dIn);
  const resLock previous = UnwrapObjectFile(previousIn);
  TId wrappedName;
  const resLock real = Unwrap(d, object, &wrappedName);
  const resLock old = previous.IsValid() ? Unwrap(previous, object, nullptr) : resLock();
  const bool ok = LoadNodeDesc(d, object, previous, queue);
  if (ok) {
    object.Refresh(true);
    const resLock params = Find(real, kShaderParamsKey.Get());
    if (gal::CParams* block = object.GetShaderParams(); block && params.GetType() == res::TYPE_DICT) {
      for (const qot::HashStringConst* key : {&kDiffusePasses, &kReflectionPasses}) {
        const resLock cell = params.DictFind(key->Get());
        if (cell.IsValid()) block->FindAndSetValue<u32>(key->Get(), desc::IsNumber(cell) ? cell.AsUInt(1) : 1u, true);
      }
    }
  }
  bool result = ok;
  const resLock reflector = Find(real, kPlannarReflector.Get());
  if (reflector.GetType() == res::TYPE_DICT) {
    CScnFrame* frame = object.GetOrCreateReflector();
    result = frame && LoadFrameDesc(reflector, *frame, Find(old, kPlannarReflector.Get()), queue) && result;
  }
  const resLock properties = Find(real, kPropertiesKey.Get());
  const resLock scale = Find(properties, kScaleKey.Get());
  if (scale.IsValid()) object.SetScale(desc::Vec3Or(scale, GVec3<float>(0, 0, 0)), false);
  const resLock layer = Find(real, kLayerKey.Get());
  if (layer.IsValid()) object.SetLayer(desc::IsNumber(layer) ? (layer.AsUInt(0) & 0xF) : 0u);

  const resLock visuals = Find(real, kVisualsKey.Get());
  if (!ok || visuals.GetType() != res::TYPE_DICT || reader::Options().skipVisuals) return result;
  // Visuals are found by name in the object's short list: a list past any object's keeps the work of
  // a read in proportion to its size.
  if (visuals.GetSize() > kMaxObjectVisuals) return false;
  if (!reader::Options().keepVisuals) {
    desc::TDictIndex listed(visuals);
    for (u32 i = object.GetVisualCount(); i-- > 0;)
      if (!listed.Has(object.GetVisualName(i))) object.RemoveVisualAt(s32(i));
  }
  return LoadVisuals(object, visuals, Find(old, kVisualsKey.Get()), queue) && result;
}

bool LoadObjectNodes(const resLock& desc, CScnObj& object) {
  reader::TOptions& options = reader::Options();
  const u8 skipped = options.skipVisuals;
  options.skipVisuals = 1;
  const bool ok = LoadObjectDesc(desc, object, resLock(), qotTaskQueue());
  options.skipVisuals = skipped;
  return ok;
}

bool LoadOccluderDesc(const resLock& d, CScnOccluder& occluder, const resLock& previous) {
  const bool ok = LoadNodeDesc(d, occluder, previous, qotTaskQueue());
  const resLock real = Unwrap(d, occluder, nullptr);
  const resLock properties = Find(real, kPropertiesKey.Get());
  dtl::svector<GVec3<float>> points;
  float height = 0.0f;
  if (properties.GetType() == res::TYPE_DICT && properties.DictFind(kVerticesKey.Get()).IsValid()) {
    height = desc::FloatOr(properties.DictFind(kHeightKey.Get()), 0.0f);
    const resLock vertices = properties.DictFind(kVerticesKey.Get());
    const resLock::TByteRange bytes = vertices.AsTypedArray(resLock::TByteRange());
    if (bytes.mBegin && bytes.mEnd > bytes.mBegin) {
      const u32 count = u32(bytes.mEnd - bytes.mBegin) / 12;
      if (!points.reserve(count)) return false;
      for (u32 i = 0; i < count; ++i) {
        float v[3];
        sal::MemCopy(v, bytes.mBegin + 12 * i, 12);
        points.push_back(GVec3<float>(v[0], v[1], v[2]));
      }
    } else {
      for (u32 i = 0; vertices.GetType() == res::TYPE_ARRAY && i < vertices.GetSize(); ++i)
        if (!points.push_back(desc::Vec3Or(vertices.Item(i), GVec3<float>(0, 0, 0)))) return false;
    }
  } else {
    height = desc::FloatOr(Find(real, kHeightKey.Get()), 0.0f);
    const resLock silhouette = Find(real, kSilhouette.Get());
    for (u32 i = 0; silhouette.GetType() == res::TYPE_ARRAY && i < silhouette.GetSize(); ++i)
      if (!points.push_back(desc::Vec3Or(silhouette.Item(i), GVec3<float>(0, 0, 0)))) return false;
  }
  for (const GVec3<float>& p : points)
    if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) return false;
  if (!std::isfinite(height)) return false;
  return occluder.SetVertices(points.data(), points.size(), height) && ok;
}

bool LoadGroupDesc(const resLock& d, CScnGrp& group, const resLock& previous, const qotTaskQueue& queue) {
  const resLock scene = Find(d, kSceneKey.Get());
  if (!scene.IsValid()) {
    group.DetachAll();
    return true;
  }
  if (reader::Options().deferGroupContents) return true;
  return LoadNodeChildren(scene, group, Find(previous, kSceneKey.Get()), queue);
}

// ---- the node tree ----

bool LoadNodeChildren(const resLock& d, CScnFrame& parent, const resLock& previous, const qotTaskQueue& queue) {
  const resLock childs = Find(d, kChildsKey.Get());
  const resLock oldChilds = Find(previous, kChildsKey.Get());
  if (desc::SameContent(childs, oldChilds)) return true;
  CScnObj* parentObject = ParentObject(parent);
  desc::TDictIndex listedChilds(childs), oldIndex(oldChilds);
  if (!reader::Options().keepVisuals) {
    for (CScnFrame* child = parent.GetFirstChild(); child;) {
      CScnFrame* next = child->GetNextSibling();
      const bool listed = listedChilds.Has(child->GetName());
      if (!listed) {
        if (child->GetKind() == kKindReflector && parentObject) parentObject->RemoveReflector();
        else if (child->GetKind() != kKindBone) CScnFrame::DetachIfMovable(child);
      }
      child = next;
    }
  }
  if (childs.GetType() != res::TYPE_DICT) return true;
  // The subtree's frames by name, found once for the whole list rather than by a walk per entry.
  TNamedList<CScnFrame*> existing;
  for (CScnFrame* f = CScnFrame::Next(&parent, &parent); f; f = CScnFrame::Next(&parent, f))
    if (!existing.Get(f->GetName())) existing.Append(f->GetName(), f);
  bool ok = true;
  for (u32 i = 0; i < childs.GetSize(); ++i) {
    const resLock key = childs.DictKey(i);
    const resLock child = childs.DictVal(i);
    if (key.GetType() != res::TYPE_ID) {
      ok = false;
      continue;
    }
    if (!child.IsValid() || child.GetType() == res::TYPE_NULL) continue;
    const TId name = key.GetId();
    const resLock old = oldIndex.Find(name);
    const TId type = Find(child, kTypeKey.Get()).AsId(TId());
    if (CScnFrame* const* found = existing.Get(name); found && *found && CScnFrame::Contains(&parent, *found, 1)) {
      CScnFrame* frame = *found;
      const bool animatable = !Find(child, kAnimatable.Get()).AsId(TId()).IsEmpty();
      const TId kindName = animatable ? kObjectType.Get() : type;
      const bool matches = KindMatches(kindName, *frame, parentObject != nullptr);
      if (matches && ReadByKind(kindName, child, *frame, old, queue)) continue;
      existing.Remove(name);
      CScnFrame::DetachIfMovable(frame);
      // Read once already: a second read of the same failing subtree would double at every level.
      if (matches) {
        ok = false;
        continue;
      }
    }
    bool tried = false;
    if (CScnFrame* made = CreateNodeFromDesc(name, child, old, queue, parent, &tried)) {
      existing.Append(name, made);
      continue;
    }
    // A node that was made but did not read is not read a second time as a frame: a failing subtree
    // would be walked twice at every level of its depth.
    if (tried) {
      ok = false;
      continue;
    }
    if (parentObject) {
      CScnBone* bone = parentObject->AddBone(name, &parent, GMat3x4<float>::Identity());
      if (!bone) return false;
      if (LoadFrameDesc(child, *bone, old, queue)) {
        parentObject->Refresh(true);
        existing.Append(name, bone);
        continue;
      }
      for (u32 b = parentObject->GetBoneCount(); b-- > 0;) {
        if (parentObject->GetBoneAt(b) != bone) continue;
        parentObject->RemoveBoneAt(b);
        break;
      }
      return false;
    }
    CScnFrame* frame = cfg::CreateObject<CScnFrame>(0, cfg::TMemoryMonitorInfo(), u32(kKindFrame));
    if (!frame) return false;
    frame->InitWithTransform(name, GMat3x4<float>::Identity(), &parent);
    existing.Append(name, frame);
    if (!LoadFrameDesc(child, *frame, old, queue)) ok = false;
  }
  existing.FreeMem();
  return ok;
}

CScnFrame* CreateNodeFromDesc(const TId& name, const resLock& d, const resLock& previous, const qotTaskQueue& queue,
                              CScnFrame& parent, bool* tried) {
  if (tried) *tried = false;
  const TId type = Find(d, kTypeKey.Get()).AsId(TId());
  const bool animatable = !Find(d, kAnimatable.Get()).AsId(TId()).IsEmpty();
  dtl::CRefPtr<CScnFrame> node;
  TId kindName = animatable ? kObjectType.Get() : type;
  if (kindName == kObjectType.Get()) {
    node = CWorld::CreateObject(name, name, &parent);
  } else if (kindName == kCameraType.Get()) {
    node = CWorld::CreateCamera(name, &parent);
  } else if (kindName == kDummyType.Get() || kindName == kPrimitiveType.Get()) {
    node = CWorld::CreateDummy(name, &parent);
  } else if (kindName == kLightType.Get()) {
    const TId lightType = Find(Find(d, kPropertiesKey.Get()), kLightTypeKey.Get()).AsId(TId());
    const u32 kind = lightType == kDirectional.Get() ? 1 : lightType == kPoint.Get() ? 2
                     : lightType == kIrradianceVolume.Get() ? 3 : 0;
    if (kind) node = CWorld::CreateLight(name, &parent, kind);
  } else if (kindName == kOccluderType.Get()) {
    node = CWorld::CreateOccluder(name, &parent);
  } else if (kindName == kPlannarReflector.Get()) {
    if (CScnObj* object = ParentObject(parent); object && object->GetOwner() == parent.GetOwner())
      node = object->GetOrCreateReflector();
  }
  if (!node) return nullptr;
  if (tried) *tried = true;
  if (ReadByKind(kindName, d, *node, previous, queue)) return node.get();
  // What did not read does not stay in the tree.
  if (node->GetKind() == kKindReflector) {
    if (CScnObj* object = ParentObject(parent)) object->RemoveReflector();
  } else {
    CScnFrame::DetachIfMovable(node.get());
  }
  return nullptr;
}

// ---- writers ----

bool SaveFrameDesc(CScnFrame& frame, res::CEditResRef& dict) {
  dict.AddPair(TId("type"), TId(TypeName(frame.GetKind())));
  res::CEditResRef properties = FindOrAddDict(dict, kPropertiesKey.Get());
  if (properties.IsEmpty()) return false;
  properties.AddPair(kFlagsKey.Get(), frame.GetFlags());
  const GVec3<float>& p = frame.GetLocalPosition();
  const TQuat& q = frame.GetLocalRotation();
  const float position[3] = {p.x, p.y, p.z}, rotation[4] = {q.x, q.y, q.z, q.w};
  AddFloats(properties, kPositionKey.Get(), position, 3);
  AddFloats(properties, kRotationKey.Get(), rotation, 4);
  if (!frame.GetFirstChild()) return true;
  const auto added = dict.AddPair(kChildsOut.Get(), res::TYPE_DICT);
  if (!added.ok) return false;
  res::CEditResRef childs = added.value;
  for (CScnFrame* child = frame.GetFirstChild(); child; child = child->GetNextSibling()) {
    const auto one = childs.AddPair(child->GetName(), res::TYPE_DICT);
    if (!one.ok) return false;
    res::CEditResRef out = one.value;
    bool written = false;
    switch (child->GetKind()) {
      case kKindObject: written = SaveObjectDesc(*CScnFrame::AsObject(child), out); break;
      case kKindCamera: written = SaveCameraDesc(*CScnFrame::AsCamera(child), out); break;
      case kKindDummy: written = SaveNodeDesc(static_cast<CScnNode&>(*child), out); break;
      case kKindLight: written = SaveLightDesc(static_cast<CScnNode&>(*child), out); break;
      case kKindOccluder: written = SaveOccluderDesc(*CScnFrame::AsOccluder(child), out); break;
      default: written = SaveFrameDesc(*child, out); break;
    }
    if (!written) return false;
  }
  return true;
}

bool SaveNodeDesc(CScnNode& node, res::CEditResRef& dict) {
  if (!node.GetUserName().IsEmpty()) {
    dict.AddPair(kUserName.Get(), node.GetUserName());
    if (CScnFrame* target = node.GetTarget()) dict.AddPair(kTarget.Get(), target->GetName());
  }
  return SaveFrameDesc(node, dict);
}

bool SaveCameraDesc(CScnCam& camera, res::CEditResRef& dict) {
  if (!SaveNodeDesc(camera, dict)) return false;
  res::CEditResRef properties = FindOrAddDict(dict, kPropertiesKey.Get());
  if (properties.IsEmpty()) return false;
  properties.AddPair(kFovKey.Get(), camera.GetFov(camera.GetFovKind()));
  properties.AddPair(kNearKey.Get(), camera.GetNear());
  properties.AddPair(kFarKey.Get(), camera.GetFar());
  // The field of view is written as stored: a vertical one with the ratio 1 that reads it back so.
  if (camera.GetFovKind() == CScnCam::kVertical) properties.AddPair(kAspectKey.Get(), 1.0f);
  return true;
}

bool SaveLightDesc(CScnNode& node, res::CEditResRef& dict) {
  CScnLight* light = CScnLight::AsLight(&node);
  if (!light || !SaveNodeDesc(node, dict)) return false;
  res::CEditResRef properties = FindOrAddDict(dict, kPropertiesKey.Get());
  if (properties.IsEmpty()) return false;
  properties.AddPair(kIntensityKey.Get(), light->mBaseIntensity);
  properties.AddPair(kSinPeriodKey.Get(), u32(light->mFlickerPeriod));
  properties.AddPair(kSinRndKey.Get(), light->mFlickerRandom);
  properties.AddPair(kSinAmplitudeKey.Get(), light->mFlickerAmplitude);
  const auto color = [&properties](const GColor<float>& c) {
    const float v[4] = {c.r, c.g, c.b, c.a};
    AddFloats(properties, kColorKey.Get(), v, 4);
  };
  switch (light->GetLightType()) {
    case CScnLight::kDirectional: {
      const CScnLightDirectional* directional = CScnLight::AsDirectionalLight(light);
      properties.AddPair(kLightTypeKey.Get(), kDirectional.Get());
      const float v[3] = {directional->mDirection.x, directional->mDirection.y, directional->mDirection.z};
      AddFloats(properties, kDirectionKey.Get(), v, 3);
      color(directional->mColor);
      return true;
    }
    case CScnLight::kPoint: {
      const CScnLightPoint* point = CScnLight::AsPointLight(light);
      properties.AddPair(kLightTypeKey.Get(), kPoint.Get());
      properties.AddPair(kRangeKey.Get(), point->GetRange());
      color(point->mColor);
      return true;
    }
    case CScnLight::kIrradianceVolume: return SaveIrradianceVolumeDesc(*CScnLight::AsIrradianceVolume(light), dict);
    default: return false;
  }
}

bool SaveObjectDesc(CScnObj& object, res::CEditResRef& dict) {
  if (!SaveNodeDesc(object, dict)) return false;
  res::CEditResRef properties = FindOrAddDict(dict, kPropertiesKey.Get());
  const GVec3<float>& s = object.GetScale();
  const float scale[3] = {s.x, s.y, s.z};
  AddFloats(properties, kScaleKey.Get(), scale, 3);
  dict.AddPair(kLayerKey.Get(), object.GetFlags() >> kLayerShift);
  if (gal::CParams* block = object.GetShaderParams()) {
    const s32 diffuse = block->Find<u32>(kDiffusePasses.Get()), reflection = block->Find<u32>(kReflectionPasses.Get());
    if (diffuse >= 0 || reflection >= 0) {
      res::CEditResRef params = FindOrAddDict(dict, kShaderParamsKey.Get());
      if (diffuse >= 0) params.AddPair(kDiffusePasses.Get(), block->GetValue<u32>(u32(diffuse)));
      if (reflection >= 0) params.AddPair(kReflectionPasses.Get(), block->GetValue<u32>(u32(reflection)));
    }
  }
  if (CScnFrame* reflector = object.GetReflector()) {
    res::CEditResRef out = FindOrAddDict(dict, kPlannarReflector.Get());
    if (out.IsEmpty() || !SaveFrameDesc(*reflector, out)) return false;
  }
  if (object.GetVisualCount() == 0) return true;
  res::CEditResRef visuals = FindOrAddDict(dict, kVisualsOut.Get());
  if (visuals.IsEmpty()) return false;
  for (u32 i = 0; i < object.GetVisualCount(); ++i) {
    const CVisual::TRef visual = object.GetVisualAt(i);
    const bool particles = visual && visual->GetType() == CVisualPS::GetKindName();
    const TEffectKind* effect = visual ? FindEffectKind(visual->GetType()) : nullptr;
    if (effect && !effect->mSave) return false;
    if (!visual || (!particles && !effect && visual->GetType() != kVisStdKind.Get())) return false;
    const auto one = visuals.AddPair(object.GetVisualName(i), res::TYPE_DICT);
    if (!one.ok) return false;
    res::CEditResRef out = one.value;
    if (effect) {
      if (!effect->mSave(*visual, out)) return false;
      continue;
    }
    if (particles) {
      if (!SaveParticleSystemDesc(static_cast<CVisualPS&>(*visual), out)) return false;
      continue;
    }
    if (!SaveVisualHeader(*visual, out) || !SaveStdVisualDesc(static_cast<CVisualStd&>(*visual), out)) return false;
  }
  return true;
}

bool SaveOccluderDesc(CScnOccluder& occluder, res::CEditResRef& dict) {
  if (!SaveNodeDesc(occluder, dict)) return false;
  dict.AddPair(kHeightKey.Get(), occluder.GetHeight());
  const auto added = dict.AddPair(kSilhouette.Get(), res::TYPE_ARRAY);
  if (!added.ok) return false;
  res::CEditResRef silhouette = added.value;
  // Every footprint point, each at the base: the reader takes the footprint back whole.
  for (const GVec2<float>& v : occluder.mVertices) {
    const auto point = silhouette.Add(res::TYPE_ARRAY);
    if (!point.ok) return false;
    res::CEditResRef p = point.element;
    p.Add(v.x);
    p.Add(v.y);
    p.Add(occluder.GetBase());
  }
  return true;
}

}  // namespace qoz::gfx
