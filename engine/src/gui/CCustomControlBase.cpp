#include "gui/CCustomControlBase.h"

#include "gui/CCanvas.h"
#include "qot/mem/CreateObjects.h"

namespace qoz::gui {

bool CCustomControlBase::OnTouchDown(s32, s32, const void*) { return false; }
bool CCustomControlBase::OnTouchUp(s32, s32, const void*) { return false; }
bool CCustomControlBase::OnTouchMove(s32, s32, const void*) { return false; }
bool CCustomControlBase::OnTouchOver(s32, s32, const void*) { return false; }
bool CCustomControlBase::OnClick(s32, s32, const void*) { return false; }

CControl* CCustomControlBase::Host() const { return mHost; }

float CCustomControlBase::GetFloat(u32 index) const {
  return mHost ? mHost->GetFloatProperty(index + kPropertyOffset) : 0.0f;
}

float CCustomControlBase::GetAnimatedFloat(u32 index) const {
  return mHost ? mHost->GetCurrentFloatProperty(index + kPropertyOffset) : 0.0f;
}

bool CCustomControlBase::GetBool(u32 index) const { return mHost && mHost->GetBoolProperty(index + kPropertyOffset); }

qot::HashStringNS CCustomControlBase::GetHashString(u32 index) const {
  return mHost ? mHost->GetHashStringProperty(index + kPropertyOffset) : qot::HashStringNS();
}

void CCustomControlBase::SetFloat(u32 index, float value) {
  if (mHost) mHost->SetFloatProperty(index + kPropertyOffset, value, true);
}

void CCustomControlBase::AnimateFloat(u32 index, float value) {
  if (mHost) mHost->SetFloatProperty(index + kPropertyOffset, value, false);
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
