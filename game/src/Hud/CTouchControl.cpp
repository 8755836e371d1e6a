#include "Hud/CTouchControl.h"

#include <cmath>

#include "Game/CChannel.h"
#include "Game/CChannelRegistry.h"
#include "Hud/HudMessages.h"
#include "qot/mem/CreateObjects.h"
#include "res/EType.h"

namespace qoz::game {

namespace {

CTouchControl* AsTouch(CHUDElement* element) {
  return element && element->GetCategory() == 1 ? static_cast<CTouchControl*>(element) : nullptr;
}

}  // namespace

CTouchControl::CTouchControl(const char* name, u32 id, const resLock& config, CChannel* hud,
                             const resLock& parameters, IHUDDrawer* drawer)
    : CHUDElement(name, id, config, drawer) {
  (void)parameters;
  if (hud) {
    TMsgGetControlsChannel ask;
    hud->SendMessage(ask);
    mControlsChannel = ask.mChannel;
  }
  mActive = mPendingActive = config.DictFind("Active").AsBool(true);
}

void CTouchControl::Reset() {
  CHUDElement::Reset();
  if (mActive && !mPendingActive) Cancel();
  SetVisible(mPendingActive);
  mActive = mPendingActive;
}

void CTouchControl::GetBounds(GVec2<float>& centre, GVec2<float>& extent) const {
  centre = GVec2<float>(0.0f, 0.0f);
  extent = GVec2<float>(0.0f, 0.0f);
}

void CTouchControl::SetActive(bool active) {
  if (mActive && !active) Cancel();
  SetVisible(active);
  mActive = active;
}

void CTouchControl::Report(s32 kind, float x, float y, float z) {
  if (CChannel* channel = mControlsChannel.Get()) channel->SendMessage(TMsgOnControl{kind, this, x, y, z});
}

s32 CTouchControl::StepPressFade(s32 timer, s32 duration, bool held, u32 elapsedMs) {
  // In 64 bits: a fade time near the top of its range plus a frame passes any s32.
  const s64 t = held ? s64(timer) - s64(elapsedMs) : s64(timer) + s64(elapsedMs);
  return s32(t < 0 ? 0 : (t > duration ? duration : t));
}

// ---- the multi control ----

CMultiControl::CMultiControl(const char* name, u32 id, const resLock& config, CChannel* hud,
                             const resLock& parameters, IHUDDrawer* drawer)
    : CTouchControl(name, id, config, hud, parameters, drawer) {
  const resLock controls = config.DictFind("controls");
  if (controls.GetType() != res::TYPE_DICT) return;
  CChannelRegistry* registry = CChannelRegistry::Get();
  CChannel* application = registry ? registry->FindChannel("Application") : nullptr;
  const u32 count = controls.GetSize();
  mChildren.reserve(count);
  for (u32 i = 0; i < count; ++i) {
    const resLock entry = controls.DictVal(i);
    if (entry.GetType() != res::TYPE_DICT) continue;
    const resLock key = controls.DictKey(i);
    const char* childName = key.GetType() == res::TYPE_STRING ? key.GetString() : key.AsId(qot::HashStringNS()).GetText();
    CHUDElement* child = CreateHUDElement(childName, entry.DictFind("control"), hud, parameters, drawer, application);
    if (!child) continue;
    TChild c;
    c.mElement = child;
    c.mOffset = entry.DictFind("position").AsVec2(GVec2<float>(0.0f, 0.0f));
    if (!std::isfinite(c.mOffset.x) || !std::isfinite(c.mOffset.y)) c.mOffset = GVec2<float>(0.0f, 0.0f);
    if (!mChildren.push_back(c)) cfg::DestroyObject(0, child);
  }
}

CMultiControl::~CMultiControl() {
  for (TChild& c : mChildren) cfg::DestroyObject(0, c.mElement);
  mChildren.clear();
}

void CMultiControl::Update(u32 elapsedMs) {
  for (u32 i = 0; i < mChildren.size(); ++i) mChildren[i].mElement->Update(elapsedMs);
}

void CMultiControl::SetPosition(const GVec2<float>& position) {
  mPosition = position;
  for (TChild& c : mChildren)
    c.mElement->SetPosition(GVec2<float>(position.x + c.mOffset.x, position.y + c.mOffset.y));
}

void CMultiControl::Reset() {
  for (TChild& c : mChildren)
    if (CTouchControl* t = AsTouch(c.mElement)) t->Reset();
}

void CMultiControl::Cancel() {
  for (TChild& c : mChildren)
    if (CTouchControl* t = AsTouch(c.mElement)) t->Cancel();
}

bool CMultiControl::OnTouch(const qot::input::TInputEventTouch& event) {
  for (u32 i = 0; i < mChildren.size(); ++i)
    if (CTouchControl* t = AsTouch(mChildren[i].mElement))
      if (t->OnTouch(event)) return true;
  return false;
}

void CMultiControl::GetBounds(GVec2<float>& centre, GVec2<float>& extent) const {
  for (const TChild& c : mChildren)
    if (CTouchControl* t = AsTouch(c.mElement)) t->GetBounds(centre, extent);
}

void CMultiControl::PublishControls(CChannel* channel) {
  if (!channel) return;
  for (TChild& c : mChildren)
    if (CTouchControl* t = AsTouch(c.mElement)) channel->SendMessage(TMsgPublishControl{t});
}

CHUDElement* CreateMultiControl(const char* name, u32 id, const resLock& config, CChannel* hud,
                                const resLock& parameters, IHUDDrawer* drawer) {
  return cfg::CreateObject<CMultiControl>(0, {}, name, id, config, hud, parameters, drawer);
}

}  // namespace qoz::game
