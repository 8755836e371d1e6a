#include "gui/CCustomControlBase.h"

#include "gui/CAssetManager.h"
#include "gui/CCanvas.h"
#include "gui/CContext.h"
#include "gui/CGuiSystem.h"
#include "qot/mem/CreateObjects.h"

namespace qoz::gui {

bool CCustomControlBase::OnTouchDown(s32, s32, const void*) { return false; }
bool CCustomControlBase::OnTouchUp(s32, s32, const void*) { return false; }
bool CCustomControlBase::OnTouchMove(s32, s32, const void*) { return false; }
bool CCustomControlBase::OnTouchOver(s32, s32, const void*) { return false; }
bool CCustomControlBase::OnClick(s32, s32, const void*) { return false; }
bool CCustomControlBase::OnKeyDown(s32) { return false; }
bool CCustomControlBase::OnKeyUp(s32) { return false; }

CControl* CCustomControlBase::Host() const { return mHost; }

float CCustomControlBase::GetFloat(u32 index) const {
  return mHost ? mHost->GetFloatProperty(HostIndex(index)) : 0.0f;
}

float CCustomControlBase::GetAnimatedFloat(u32 index) const {
  return mHost ? mHost->GetCurrentFloatProperty(HostIndex(index)) : 0.0f;
}

bool CCustomControlBase::GetBool(u32 index) const { return mHost && mHost->GetBoolProperty(HostIndex(index)); }

qot::HashStringNS CCustomControlBase::GetHashString(u32 index) const {
  return mHost ? mHost->GetHashStringProperty(HostIndex(index)) : qot::HashStringNS();
}

qot::HashStringCS CCustomControlBase::GetHashStringCS(u32 index) const {
  return mHost ? mHost->GetStringProperty(HostIndex(index)) : qot::HashStringCS();
}

GColor<float> CCustomControlBase::GetColor(u32 index) const {
  return mHost ? mHost->GetColorProperty(HostIndex(index)) : GColor<float>(1, 1, 1, 1);
}

GColor<float> CCustomControlBase::GetColorWithAlpha(u32 index) const {
  return mHost ? mHost->GetColorWithAlpha(HostIndex(index)) : GColor<float>(1, 1, 1, 1);
}

resFileId CCustomControlBase::GetResFileId(u32 index) const {
  return mHost ? mHost->GetResFileIdProperty(HostIndex(index)) : resFileId();
}

gfxGuiSpriteDesc CCustomControlBase::GetSpriteProp(u32 index) const {
  if (!mHost) return gfxGuiSpriteDesc();
  CAssetManager* assets = mHost->GetContext() ? mHost->GetContext()->mAssets : nullptr;
  return assets ? assets->GetSprite(mHost->GetSpriteProperty(HostIndex(index))) : gfxGuiSpriteDesc();
}

CPropTable CCustomControlBase::GetPropTable(u32 index) const {
  return mHost ? mHost->GetPropTableProperty(HostIndex(index)) : CPropTable();
}

void CCustomControlBase::SetFloat(u32 index, float value) {
  if (mHost) mHost->SetFloatProperty(HostIndex(index), value, true);
}

void CCustomControlBase::AnimateFloat(u32 index, float value) {
  if (mHost) mHost->SetFloatProperty(HostIndex(index), value, false);
}

void CCustomControlBase::SetFloatAnimation(u32 index, ECurveType curve, s32 durationMs) {
  if (mHost) mHost->SetAnimationMode(HostIndex(index), curve, durationMs);
}

bool CCustomControlBase::CheckProperty(u32 index) const {
  return mHost && mHost->IsPropertyChanged(HostIndex(index));
}

void CCustomControlBase::ClearPropertyChanged(u32 index) {
  if (mHost) mHost->ClearPropertyChanged(HostIndex(index));
}

GVec2<float> CCustomControlBase::GetPosition() const {
  GVec2<float> p(0.0f, 0.0f);
  if (mHost) mHost->GetPosition(p.x, p.y);
  return p;
}

GVec2<float> CCustomControlBase::GetSize() const {
  GVec2<float> s(0.0f, 0.0f);
  if (mHost) mHost->GetSize(s.x, s.y);
  return s;
}

GVec2<float> CCustomControlBase::GetAnimatedSize() const {
  GVec2<float> s(0.0f, 0.0f);
  if (mHost) mHost->GetCurrentSize(s.x, s.y);
  return s;
}

float CCustomControlBase::GetAlpha() const { return mHost ? mHost->GetFloatProperty(CControl::kPropAlpha) : 0.0f; }

float CCustomControlBase::GetAnimatedAlpha() const {
  return mHost ? mHost->GetCurrentFloatProperty(CControl::kPropAlpha) : 0.0f;
}

void CCustomControlBase::SetFocusable(bool focusable) {
  if (mHost) mHost->SetBoolProperty(CControl::kPropFocusable, focusable);
}

bool CCustomControlBase::IsFocused() const { return mHost && mHost->IsFocused(); }

gfxGuiSpriteDesc CCustomControlBase::GetSprite(const resFileId& file) const {
  CGuiSystem* system = CGuiSystem::Get();
  CAssetManager* assets = system ? system->GetAssetManager() : nullptr;
  return assets ? assets->GetSprite(file) : gfxGuiSpriteDesc();
}

qot::HashStringNS CCustomControlBase::GetName() const { return mHost ? mHost->GetName() : qot::HashStringNS(); }

bool CCustomControlBase::IsPressed() const { return mHost && mHost->IsPressed(); }

void CCustomControlBase::Invalidate() {
  if (mHost) mHost->Invalidate();
}

void CCustomControlBase::SendAction(const qot::HashStringNS& name) {
  if (mHost) mHost->FireAction(name);
}

CCustomControlHost::CCustomControlHost(CCustomControlBase* custom) : mCustom(custom) {
  if (mCustom) mCustom->mHost = this;
}

CCustomControlHost::~CCustomControlHost() {
  if (mCustom) mCustom->mHost = nullptr;
  cfg::DestroyObject(0, mCustom);
}

void CCustomControlHost::Draw(CCanvas& canvas) { mCustom->Draw(guiCanvas(&canvas)); }

void CCustomControlHost::Tick() { mCustom->Tick(); }

bool CCustomControlHost::OnTouchDown(s32 x, s32 y, const void* touch) {
  CControl::OnTouchDown(x, y, touch);
  mCustom->OnTouchDown(x, y, touch);
  return true;
}

bool CCustomControlHost::OnTouchUp(s32 x, s32 y, const void* touch) {
  const bool base = CControl::OnTouchUp(x, y, touch);
  return mCustom->OnTouchUp(x, y, touch) || base;
}

bool CCustomControlHost::OnTouchMove(s32 x, s32 y, const void* touch) {
  CControl::OnTouchMove(x, y, touch);
  mCustom->OnTouchMove(x, y, touch);
  return true;
}

bool CCustomControlHost::OnTouchOver(s32 x, s32 y, const void* touch) { return mCustom->OnTouchOver(x, y, touch); }

bool CCustomControlHost::OnTap(s32 x, s32 y, const void* touch) { return mCustom->OnClick(x, y, touch); }

bool CCustomControlHost::OnKeyDown(s32 code) { return mCustom->OnKeyDown(code) || CControl::OnKeyDown(code); }

bool CCustomControlHost::OnKeyUp(s32 code) { return mCustom->OnKeyUp(code) || CControl::OnKeyUp(code); }

void CCustomControlHost::OnLoaded(const resLock& entry) {
  mCustom->OnLoad(entry);
  CControl::OnLoaded(entry);
}

void CCustomControlHost::RegisterProperties() {
  RegisterBaseProperties();
  mCustom->OnRegisterProperties();
}

void CCustomControlHost::OnPropertiesRegistered() {
  CControl::OnPropertiesRegistered();
  mCustom->OnPropertiesRegistered();
}

}  // namespace qoz::gui
