#include "gui/guiAPI.h"

#include "gui/CAssetManager.h"
#include "gui/CCanvas.h"
#include "gui/CControl.h"
#include "gui/CFont.h"
#include "gui/CGuiSystem.h"
#include "gui/CLayout.h"
#include "gui/GuiKeys.h"
#include "qot/mem/CreateObjects.h"
#include "res/CResManager.h"

namespace qoz {

// ---- guiControl ----

qot::HashStringNS guiControl::GetName() const {
  return mConstControl ? mConstControl->GetName() : qot::HashStringNS();
}

void guiControl::GetPosition(float& x, float& y) const {
  x = y = 0.0f;
  if (mConstControl) mConstControl->GetPosition(x, y);
}

void guiControl::SetPosition(float x, float y) const {
  if (mControl) mControl->SetPosition(x, y, false);
}

void guiControl::GetSize(float& width, float& height) const {
  width = height = 0.0f;
  if (mConstControl) mConstControl->GetSize(width, height);
}

float guiControl::GetAlpha() const {
  return mConstControl ? mConstControl->GetFloatProperty(gui::CControl::kPropAlpha) : 0.0f;
}

void guiControl::SetAlpha(float alpha) const {
  if (mControl) mControl->SetFloatProperty(gui::CControl::kPropAlpha, alpha, false);
}

void guiControl::SetFocusable(bool focusable) const {
  if (mControl) mControl->SetBoolProperty(gui::CControl::kPropFocusable, focusable);
}

void guiControl::SetFloatProperty(const qot::HashStringNS& name, float value) const {
  if (!mControl) return;
  const u32 index = mControl->FindPropertyIndex(name);
  if (index != gui::CControl::kNoProperty) mControl->SetFloatProperty(index, value, gui::TAnimParams());
}

float guiControl::GetFloatProperty(const qot::HashStringNS& name) const {
  if (!mConstControl) return 0.0f;
  const u32 index = mConstControl->FindPropertyIndex(name);
  return index == gui::CControl::kNoProperty ? 0.0f : mConstControl->GetFloatProperty(index);
}

void guiControl::SetBoolProperty(const qot::HashStringNS& name, bool value) const {
  if (!mControl) return;
  const u32 index = mControl->FindPropertyIndex(name);
  if (index != gui::CControl::kNoProperty) mControl->SetBoolProperty(index, value);
}

void guiControl::SetHashStringProperty(const qot::HashStringNS& name, const qot::HashStringNS& value) const {
  if (!mControl) return;
  const u32 index = mControl->FindPropertyIndex(name);
  if (index != gui::CControl::kNoProperty) mControl->SetHashStringProperty(index, value);
}

void guiControl::SetStringProperty(const qot::HashStringNS& name, const qot::HashStringCS& value) const {
  if (!mControl) return;
  const u32 index = mControl->FindPropertyIndex(name);
  if (index != gui::CControl::kNoProperty) mControl->SetStringProperty(index, value);
}

// ---- sprites ----

namespace {
gui::CAssetManager* Assets(gui::CGuiSystem* system) { return system ? system->GetAssetManager() : nullptr; }
}  // namespace

bool guiAPI::AddAtlas(const resFileId& file) const {
  gui::CAssetManager* assets = Assets(mSystem);
  return assets && assets->AddAtlas(file);
}

void guiAPI::RemoveAtlas(const qot::HashStringNS& name) const {
  if (gui::CAssetManager* assets = Assets(mSystem)) assets->RemoveAtlas(name);
}

gfxGuiSpriteDesc guiAPI::GetSprite(const resFileId& file) const {
  gui::CAssetManager* assets = Assets(mSystem);
  return assets ? assets->GetSprite(file) : gfxGuiSpriteDesc();
}

galTexture guiAPI::GetPixelTexture() const {
  gui::CAssetManager* assets = Assets(mSystem);
  return assets ? assets->GetPixelTexture() : galTexture();
}

void guiAPI::SetCacheBudget(u32 texels) const {
  if (gui::CAssetManager* assets = Assets(mSystem)) assets->SetCacheBudget(texels);
}

void guiAPI::SetTextureBudget(u32 bytes) const {
  if (gui::CAssetManager* assets = Assets(mSystem)) assets->SetCacheBudget(bytes / gui::CAssetManager::kBytesPerTexel);
}

gui::CTranslate* guiAPI::GetTranslate() const { return mSystem ? mSystem->GetTranslate() : nullptr; }

bool guiAPI::SetFont(s32 slot, const resFileId& file) const {
  gui::CFontManager* fonts = mSystem ? mSystem->GetFontManager() : nullptr;
  return fonts && fonts->SetFont(slot, file);
}

dtl::CRefPtr<gui::CFont> guiAPI::GetFont(s32 slot) const {
  gui::CFontManager* fonts = mSystem ? mSystem->GetFontManager() : nullptr;
  return fonts ? fonts->GetFont(slot) : dtl::CRefPtr<gui::CFont>();
}

// ---- guiCanvas ----

void guiCanvas::DrawSprite(const gfxGuiSpriteDesc& desc, float x, float y, float width, float height,
                           const GColor<float>& colour, float angle) const {
  if (mCanvas) mCanvas->DrawSprite(desc, x, y, width, height, colour, angle);
}

void guiCanvas::DrawRect(float x, float y, float width, float height, const GColor<float>& colour) const {
  if (mCanvas) mCanvas->DrawRect(x, y, width, height, colour);
}

void guiCanvas::DrawGradientRect(float x, float y, float width, float height, u32 kind,
                                 const GColor<float>& colour) const {
  if (mCanvas) mCanvas->DrawGradientRect(x, y, width, height, kind, colour);
}

void guiCanvas::DrawSpriteAt(float x, float y, const gfxGuiSpriteDesc& desc, const GColor<float>& colour,
                             float angle) const {
  if (mCanvas) mCanvas->DrawSpriteAt(x, y, desc, colour, angle);
}

void guiCanvas::DrawSpriteRect(float x, float y, const gfxGuiSpriteDesc& desc, float width, float height,
                               const GColor<float>& colour, float angle) const {
  if (mCanvas) mCanvas->DrawSpriteRect(x, y, desc, width, height, colour, angle);
}

void guiCanvas::DrawRadial(float cx, float cy, const gfxGuiSpriteDesc& desc, float width, float height,
                           float progress, s32 direction, const GColor<float>& colour) const {
  if (mCanvas) mCanvas->DrawRadial(cx, cy, desc, width, height, progress, direction, colour);
}

guiCanvas guiCanvas::PushClip(float x, float y, float minX, float minY, float maxX, float maxY) const {
  return guiCanvas(mCanvas ? mCanvas->PushClip(x, y, minX, minY, maxX, maxY) : nullptr);
}

guiCanvas guiCanvas::PushClipRelative(float dx, float dy, float minX, float minY, float maxX, float maxY) const {
  return guiCanvas(mCanvas ? mCanvas->PushClipRelative(dx, dy, minX, minY, maxX, maxY) : nullptr);
}

guiCanvas guiCanvas::PushClipCopy() const { return guiCanvas(mCanvas ? mCanvas->PushClipCopy() : nullptr); }

bool guiCanvas::PopClip() const { return mCanvas && mCanvas->PopClip(); }

void guiCanvas::SetMode(u32 mode) const {
  if (mCanvas) mCanvas->SetMode(mode);
}

void guiCanvas::GetOrigin(float& x, float& y) const {
  x = mCanvas ? mCanvas->GetOriginX() : 0.0f;
  y = mCanvas ? mCanvas->GetOriginY() : 0.0f;
}

void guiCanvas::GetClipMin(float& x, float& y) const {
  x = mCanvas ? mCanvas->GetClipMinX() : 0.0f;
  y = mCanvas ? mCanvas->GetClipMinY() : 0.0f;
}

void guiCanvas::GetClipMax(float& x, float& y) const {
  x = mCanvas ? mCanvas->GetClipMaxX() : 0.0f;
  y = mCanvas ? mCanvas->GetClipMaxY() : 0.0f;
}

void guiCanvas::Clear() const {
  if (mCanvas) mCanvas->Clear();
}

// ---- guiLayout ----

guiControl guiLayout::FindControl(const qot::HashStringNS& name) const {
  return guiControl(mLayout ? mLayout->FindControl(name) : nullptr);
}

void guiLayout::PlayAnimation(const qot::HashStringNS& name) const {
  if (mLayout) mLayout->SendAction(name);
}

bool guiLayout::Reload(const resFileId& file) const {
  gui::CGuiSystem* system = mLayout ? mLayout->GetSystem() : nullptr;
  res::CResManager* resources = system ? system->GetResManager() : nullptr;
  if (!resources) return false;
  const resRef ref = resources->Load(file);
  if (ref.IsEmpty()) return false;
  mLayout->Rebuild(resLock(ref));
  mLayout->SendAction(gui::keys::kOnEnter);
  return true;
}

void guiLayout::Destroy() {
  if (!mLayout) return;
  if (gui::CGuiSystem* system = mLayout->GetSystem()) {
    system->DestroyLayout(mLayout);
  } else {
    mLayout->DestroyControls();
    cfg::DestroyObject(0, mLayout);
  }
  mLayout = nullptr;
}

// ---- guiAPI ----

guiAPI guiAPI::Get() { return guiAPI(gui::CGuiSystem::Get()); }

bool guiAPI::IsAvailable() { return gui::CGuiSystem::Get() != nullptr; }

void guiAPI::Update() const {
  if (mSystem) mSystem->Update();
}

void guiAPI::Render() const {
  if (mSystem) mSystem->Render();
}

void guiAPI::UpdateScheduled(u32) { Get().Update(); }

void guiAPI::RenderScheduled(u32) { Get().Render(); }

bool guiAPI::ProcessInput(qot::input::TInputEvent& event) const { return mSystem && mSystem->ProcessInput(event); }

void guiAPI::SendAction(const qot::HashStringNS& name) const {
  if (mSystem) mSystem->SendAction(name);
}

void guiAPI::AddListener(const TListener& listener) const {
  if (mSystem) mSystem->AddListener(listener);
}

void guiAPI::RemoveListener(const TListener& listener) const {
  if (mSystem) mSystem->RemoveListener(listener);
}

guiLayout guiAPI::LoadLayout(const qot::HashStringNS& layer, const resFileId& file) const {
  return guiLayout(mSystem ? mSystem->LoadLayout(layer, file) : nullptr);
}

void guiAPI::UnloadLayout(const guiLayout& layout) const {
  if (mSystem) mSystem->UnloadLayout(layout.Get());
}

bool guiAPI::OpenPopup(const qot::io::CFileId& file) const { return mSystem && mSystem->GetPopups().OpenPopup(file); }

bool guiAPI::ClosePopup(const qot::io::CFileId& file) const { return mSystem && mSystem->GetPopups().ClosePopup(file); }

bool guiAPI::CloseTopPopup() const { return mSystem && mSystem->GetPopups().CloseTop(); }

bool guiAPI::IsPopupOpen(const qot::io::CFileId& file) const { return mSystem && mSystem->GetPopups().IsOpen(file); }

u32 guiAPI::GetPopupCount() const {
  gui::CPopup::EnsureModule();
  return mSystem ? mSystem->GetPopups().GetCount() : 0;
}

bool guiAPI::SetLayouts(const dtl::vector<qot::io::CFileId>& files, s32 firstInteractive) const {
  return mSystem && mSystem->SetLayouts(files, u32(firstInteractive < 0 ? 0 : firstInteractive));
}

u32 guiAPI::LoadVirtualGUIs(const resLock& array) const { return mSystem ? mSystem->LoadVirtualGUIs(array) : 0; }

qot::io::CFileId guiAPI::ResolveFile(const qot::io::CFileId& id) const {
  return mSystem ? mSystem->ResolveFile(id) : id;
}

u32 guiAPI::SetScreenConfiguration(s32 width, s32 height, const dtl::vector<qot::HashStringNS>& names) const {
  return mSystem ? mSystem->SetScreenConfiguration(width, height, names) : 0;
}

void guiAPI::SetLayerOrder(const qot::HashStringNS& layer, s32 offset) const {
  if (mSystem) mSystem->SetLayerOrder(layer, offset);
}

gfxGuiLayer guiAPI::GetLayer(const qot::HashStringNS& layer) const {
  return mSystem ? mSystem->GetLayer(layer) : gfxGuiLayer();
}

void guiAPI::KillLeaving() const {
  if (mSystem) mSystem->KillLeaving();
}

void guiAPI::Reset() const {
  if (mSystem) mSystem->Reset();
}

guiControl guiAPI::FindControl(const qot::HashStringNS& name) const {
  return guiControl(mSystem ? mSystem->FindControl(name) : nullptr);
}

void guiAPI::RegisterControlType(const qot::HashStringNS& type, TCustomCreator creator, bool replace) const {
  if (mSystem) mSystem->RegisterControlType(type, creator, replace);
}

int guiAPI::PurgeUnusedResources(int flag) const { return mSystem ? mSystem->PurgeUnusedResources(flag) : 0; }

}  // namespace qoz
