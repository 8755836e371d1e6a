#include "gfx/api/Handles.h"
#include "gfx/desc/NodeDesc.h"

#include "SceneReader.h"
#include "gal/CRenderManager.h"
#include "gfx/api/CAPI.h"
#include "gfx/api/CScnAnimPlayer.h"
#include "gfx/api/CScnGrp.h"
#include "gfx/api/CRenderer.h"
#include "qot/tick/Screen.h"

namespace qoz {

gfxScnObj gfxScnFrame::GetObject() const { return gfxScnObj(gfx::CScnFrame::AsObject(mPtr.get())); }
gfxScnGrp gfxScnFrame::GetGroup() const { return gfxScnGrp(gfx::CScnFrame::AsGroup(mPtr.get())); }

namespace {
using TTextureRef = dtl::CRefPtrConst<gal::CTexture>;
}  // namespace

s32 gfxMaterial::FindTextureParam(const qot::HashStringNS& name) const {
  if (!mPtr) return -1;
  return mPtr->FindParam(CPropDef(name, CPropTypeBuilder<TTextureRef>::Value()).GetIndex());
}

bool gfxMaterial::SetTexture(s32 slot, const galTexture& texture) const {
  return mPtr && slot >= 0 && mPtr->SetValue<TTextureRef>(u32(slot), texture.GetTexture());
}

gfxScnFrame gfxScnFrame::SetTarget(const gfxScnFrame& target) const {
  gfx::CScnFrame* node = gfx::CScnFrame::GetOwnerSelf(mPtr.get());
  if (!node) return gfxScnFrame();
  gfx::CScnNode* owner = static_cast<gfx::CScnNode*>(node);
  owner->SetTarget(target.Get());
  return gfxScnFrame(owner->GetTarget());
}

bool gfxScnFrame::SetColor(const qot::HashStringNS& parameter, const GColor<float>& color, bool recursive) const {
  if (!mPtr) return true;
  bool ok = true;
  if (gfx::CScnObj* object = gfx::CScnFrame::AsObject(mPtr.get())) ok = object->SetColor(parameter, color);
  if (!recursive) return ok;
  for (gfx::CScnFrame* child = mPtr->GetFirstChild(); child && ok; child = child->GetNextSibling()) {
    ok = gfxScnFrame(child).SetColor(parameter, color, true);
  }
  return ok;
}

void gfxScnFrame::SetFloat(const qot::HashStringNS& parameter, float value, bool recursive) const {
  gfx::CScnFrame* start = mPtr.get();
  for (gfx::CScnFrame* f = start; f; f = recursive ? gfx::CScnFrame::Next(start, f) : nullptr)
    if (gfx::CScnObj* object = gfx::CScnFrame::AsObject(f)) object->SetFloat(parameter, value);
}

gfx::CVisualGeometry::TRef gfxVisual::GetOwnGeometry(bool markBounds) const {
  if (!mPtr) return nullptr;
  if (markBounds) mPtr->NotifyBoundsChanged();
  return mPtr->GetOwnGeometry();
}

gfxScnGrp gfxScnObj::GetGroup() const { return gfxScnGrp(mPtr ? mPtr->GetGroup() : nullptr); }
gfxScnGrp gfxScnCam::GetGroup() const { return gfxScnGrp(mPtr ? mPtr->GetGroup() : nullptr); }

GVec2<float> PixelToDevice(s32 x, s32 y, s32 width, s32 height) {
  if (width <= 0 || height <= 0) return GVec2<float>();
  return GVec2<float>(2.0f * float(x) / float(width) - 1.0f, 1.0f - 2.0f * float(y) / float(height));
}

bool gfxScnCam::GetPickRay(s32 x, s32 y, GVec3<float>& origin, GVec3<float>& direction) const {
  const s32 w = qot::GetScreenWidth(), h = qot::GetScreenHeight();
  if (!mPtr || w <= 0 || h <= 0) return false;
  const GVec2<float> p = PixelToDevice(x, y, w, h);
  return mPtr->GetPickRay(p.x, p.y, origin, direction);
}

gfxScnObj gfxScnGrp::CreateObject(const qot::HashStringNS& searchName, const qot::HashStringNS& name) const {
  if (!mPtr) return gfxScnObj();
  gfx::CScnObj* object = gfx::CWorld::CreateObject(searchName, name.IsEmpty() ? searchName : name, mPtr.get());
  return gfxScnObj(object);
}

gfxScnObj gfxScnGrp::CreateObjectFromAnimation(const qot::HashStringNS& name, const anm::CAnimResRef& animation) const {
  if (!mPtr) return gfxScnObj();
  const gfxScnObj object(gfx::CWorld::CreateSkeletonObject(name, animation));
  if (object) gfx::CScnFrame::AddChild(mPtr.get(), object.Get());
  return object;
}

gfxAnimation gfxScnGrp::GetAnimation() const { return gfxAnimation(mPtr ? mPtr->GetAnimSlot(1, true) : nullptr); }

gfxAnimation gfxScnGrp::GetExtraAnimation() const { return gfxAnimation(mPtr ? mPtr->GetAnimSlot(2, true) : nullptr); }

gfxAnimation gfxScnObj::GetExtraAnimation() const { return gfxAnimation(mPtr ? mPtr->GetPropAnimator() : nullptr); }

gfxScnDummy gfxScnGrp::CreateDummy(const qot::HashStringNS& name) const {
  if (!mPtr) return gfxScnDummy();
  return gfxScnDummy(gfx::CWorld::CreateDummy(name, mPtr.get()));
}

int gfxScnGrp::AddChild(const gfxScnFrame& frame) const {
  if (!mPtr || !frame) return 0;
  gfx::CScnFrame::AddChildIfMovable(mPtr.get(), frame.Get());
  return 1;
}

void gfxScnGrp::RemoveChild(const gfxScnFrame& frame) const {
  if (mPtr && frame && gfx::CScnFrame::Contains(mPtr.get(), frame.Get(), 1) && frame.Get() != mPtr.get())
    gfx::CScnFrame::DetachIfMovable(frame.Get());
}

gfxScnFrame gfxScnGrp::FindFirstOfKind(u32 kind) const {
  if (!mPtr) return gfxScnFrame();
  if (mPtr->GetKind() == kind) return gfxScnFrame(mPtr.get());
  return gfxScnFrame(gfx::CScnFrame::FindFirstOfKind(mPtr.get(), kind));
}

gfxScnFrame gfxScnGrp::GetNextChild(const gfxScnFrame& child) const {
  if (!mPtr || !child || child.Get()->GetParent() != mPtr.get()) return gfxScnFrame();
  return gfxScnFrame(child.Get()->GetNextSibling());
}

int gfxScene::Load(const resFileId& file, int mode, bool prune) const {
  if (!mPtr) return 0;
  gfx::reader::Options().keepVisuals = prune ? 0 : 1;
  const int result = mPtr->Load(file, mode);
  gfx::reader::Options().keepVisuals = 0;
  return result;
}

gfxScnGrp gfxScene::LoadGroup(const qot::HashStringNS& name, const resRef& description) const {
  if (!mPtr) return gfxScnGrp();
  gfx::CScnGrp* group = mPtr->AddGroup(name, resFileId(), 0);
  if (group && !description.IsEmpty()) gfx::reader::ReadGroup(resLock(description), *group, resLock());
  return gfxScnGrp(group);
}

gfxScnTrigger gfxScene::FindTrigger(const qot::HashStringNS& name) const {
  if (!mPtr) return gfxScnTrigger();
  const u32 i = mPtr->FindTrigger(name);
  return i < mPtr->GetTriggerCount() ? gfxScnTrigger(mPtr.get(), s32(i)) : gfxScnTrigger();
}

gfxScnSequence gfxScene::FindSequence(const qot::HashStringNS& name) const {
  if (!mPtr) return gfxScnSequence();
  const u32 i = mPtr->FindSequence(name);
  return i < mPtr->GetSequenceCount() ? gfxScnSequence(mPtr.get(), s32(i)) : gfxScnSequence();
}

// The list may have shrunk since the handle was made: a position past its end reaches nothing.
dtl::CRefPtr<gfx::CScnTrigger> gfxScnTrigger::Entry() const {
  if (!mScene || mIndex < 0 || u32(mIndex) >= mScene->GetTriggerCount()) return nullptr;
  return mScene->GetTriggerAt(u32(mIndex));
}

int gfxScnTrigger::Execute() const {
  const dtl::CRefPtr<gfx::CScnTrigger> t = Entry();
  return t && t->ExecuteActions() ? 1 : 0;
}

int gfxScnTrigger::StartPreparation() const {
  const dtl::CRefPtr<gfx::CScnTrigger> t = Entry();
  return t && t->StartPreparation() ? 1 : 0;
}

int gfxScnTrigger::IsReady() const {
  const dtl::CRefPtr<gfx::CScnTrigger> t = Entry();
  return t && t->AreActionsReady() ? 1 : 0;
}

dtl::CRefPtr<gfx::CScnSequence> gfxScnSequence::Entry() const {
  if (!mScene || mIndex < 0 || u32(mIndex) >= mScene->GetSequenceCount()) return nullptr;
  return mScene->GetSequenceAt(u32(mIndex));
}

int gfxScnSequence::Play(float speed) const {
  const dtl::CRefPtr<gfx::CScnSequence> s = Entry();
  return s && s->Play(speed, 0, 0) ? 1 : 0;
}

}  // namespace qoz

namespace qoz {

gfxVisual gfxManager::CreateVisual(const resFileId& file) const {
  return Live() ? gfxVisual(mPtr->CreateVisualFromFile(file)) : gfxVisual();
}

gfxVisual gfxManager::CreateVisual(const resLock& description, const qot::HashStringNS& type) const {
  return Live() ? gfxVisual(mPtr->CreateVisual(description.GetRef(), type)) : gfxVisual();
}

namespace {

using TTextureLoaderArgument = dtl::pair<gfxManager::TTextureLoader, dtl::any>;
using TTextureParam = dtl::CRefPtrConst<gal::CTexture>;

bool LoadThroughHandle(gal::CResource* resource, const dtl::any& argument) {
  gal::CTexture* texture = static_cast<gal::CTexture*>(resource);
  const TTextureLoaderArgument* caller = argument.get<TTextureLoaderArgument>();
  // The caller's loader builds a surface; one that is there already belongs to whoever made it.
  if (!texture || !caller || !caller->first || !texture->GetHandle().IsEmpty()) return false;
  galTexture handle;
  handle.InitCreated(texture);
  return caller->first(handle, caller->second);
}

}  // namespace

galTexture gfxManager::GetTexture(const resFileId& file) const {
  galTexture texture;
  if (Live()) texture.InitManaged(mPtr->GetTexture(file).get());
  return texture;
}

galTexture gfxManager::CreateTexture(const qot::HashStringNS& name, const TTextureLoader& loader,
                                     const dtl::any& argument) const {
  galTexture texture;
  if (!Live()) return texture;
  TTextureLoaderArgument caller;
  caller.first = loader;
  caller.second = argument;
  texture.InitCreated(mPtr->CreateTexture(name, gal::TResourceLoader(&LoadThroughHandle), dtl::any(caller), true).get());
  return texture;
}

bool gfxManager::SetGlobalParam(const CPropDef& definition, const void* value) const {
  if (!Live()) return false;
  gal::CRenderManager* render = gfx::CAPI::GetRenderManager();
  gal::CParams* globals = render ? render->GetGlobalParams() : nullptr;
  if (!globals || !definition.IsValid() || !value) return true;
  u16 index = definition.GetIndex();
  TTextureParam texture;
  const CPropType* type = definition.GetType();
  if (CPropTypeBuilder<galTexture>::Is(type)) {
    // Shaders bind texture parameters by their texture reference: the handle's form is for callers.
    const galTexture* handle = type->IsByRef() ? *static_cast<const galTexture* const*>(value)
                                               : static_cast<const galTexture*>(value);
    if (handle) texture = handle->GetTexture();
    index = CPropDef(definition.GetName(), CPropTypeBuilder<TTextureParam>::Value()).GetIndex();
    value = &texture;
    if (index == 0) return true;
  }
  const s32 slot = globals->AddSlot(index);
  if (slot >= 0) globals->SetRawValue(u32(slot), value, true);
  return true;
}

}  // namespace qoz

namespace qoz {

gfxScnObj gfxWorld::CreateObject(const qot::HashStringNS& name, const resRef& description) const {
  if (!mPtr) return gfxScnObj();
  dtl::CRefPtr<gfx::CScnObj> object(gfx::CWorld::CreateObject(name, name, nullptr));
  if (!object) return gfxScnObj();
  // No half-made object is handed out.
  if (!description.IsEmpty() && !gfx::LoadObjectDesc(resLock(description), *object, resLock(), qotTaskQueue()))
    return gfxScnObj();
  return gfxScnObj(object.get());
}

}  // namespace qoz
