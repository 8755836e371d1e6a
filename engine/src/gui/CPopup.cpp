#include "gui/CPopup.h"

#include "gfx/api/CAPI.h"
#include "gui/CGuiSystem.h"
#include "gui/CLayout.h"
#include "gui/GuiKeys.h"
#include "gut/CGameApp.h"
#include "gut/CGameModuleManager.h"
#include "qot/mem/CreateObjects.h"
#include "sal/platform.h"

namespace qoz::gui {
namespace {
const qot::HashStringConst kPopupLayer("Popup");
const qot::HashStringConst kModuleName("CPopup");

CGameModuleManager* AppModules() {
  CGameApp* app = CGameApp::GetInstance();
  return app ? app->GetModuleManager() : nullptr;
}
}  // namespace

IGameModule* CPopup::EnsureModule() {
  CGameModuleManager* modules = AppModules();
  if (!modules) return nullptr;
  if (CPopupModule* found = modules->FindModule<CPopupModule>()) return found;
  CPopupModule* module = cfg::CreateObject<CPopupModule>(0);
  if (!module) return nullptr;
  const u32 index = modules->AddModule(module);
  if (index == CGameModuleManager::kNoModule) {
    cfg::DestroyObject(0, module);
    return nullptr;
  }
  // Pop-ups opened before the application existed are stepped by the module from now on, so it must
  // run while they are there.
  CGuiSystem* system = CGuiSystem::Get();
  if (system && system->GetPopups().GetCount()) modules->EnableModule(index);
  return module;
}

bool CPopup::HasModule() {
  CGameModuleManager* modules = AppModules();
  return modules && modules->FindModule<CPopupModule>();
}

int CPopupModule::Init() {
  sal::HideNativeViews(1);
  return 1;
}

void CPopupModule::End() { sal::HideNativeViews(0); }

void CPopupModule::Update(u32) {
  CGuiSystem* system = CGuiSystem::Get();
  if (system) system->GetPopups().FrameStep();
  if (!system || !system->GetPopups().GetCount()) Disable();
}

qot::HashStringNS CPopupModule::GetName() { return qot::HashStringNS(kModuleName); }

qot::HashStringNS CPopup::LayerName(const qot::io::CFileId& file) {
  const auto& name = file.GetName();
  // Layer names ignore case, so "Dlg/Ok.ui" and "other/ok.ui" share one.
  return name.IsEmpty() ? qot::HashStringNS(kPopupLayer) : qot::HashStringNS(name.c_str());
}

CLayout* CPopup::LoadEntry(const TPopup& entry) {
  CLayout* layout = mSystem->LoadLayout(entry.mLayer, resFileId(entry.mFile));
  if (layout) layout->SendAction(keys::kOnEnter);
  return layout;
}

void CPopup::DropEntry(TPopup& entry) {
  if (!entry.mLayout) return;
  mSystem->UnloadLayout(entry.mLayout);
  mSystem->DestroyLayout(entry.mLayout);
  entry.mLayout = nullptr;
}

bool CPopup::OpenPopup(const qot::io::CFileId& file) {
  IGameModule* module = EnsureModule();
  if (file.GetFileName().IsEmpty()) return false;
  u32 found = mStack.size();
  for (u32 i = 0; i < mStack.size() && found == mStack.size(); ++i)
    if (mStack[i].mFile == file) found = i;
  if (found < mStack.size()) {
    TPopup entry = mStack[found];
    mStack.erase(mStack.begin() + found);
    if (entry.mClosing && entry.mLayout) entry.mLayout->SendAction(keys::kOnEnter);
    entry.mClosing = false;
    mStack.push_back(entry);
  } else {
    TPopup entry;
    entry.mFile = file;
    entry.mLayer = LayerName(file);
    // A file that cannot be read still opens, as an empty layout, and counts until closed.
    entry.mLayout = LoadEntry(entry);
    mStack.push_back(entry);
  }
  Reorder();
  mSystem->NotifyTools();
  if (module) {
    CGameModuleManager* modules = AppModules();
    const u32 index = modules->FindModule(module);
    if (modules->GetDesc(index).mState != CGameModuleManager::kActive) modules->EnableModule(index);
  }
  return true;
}

bool CPopup::ClosePopup(const qot::io::CFileId& file) {
  CGuiSystem::ClearToolSelection();
  if (file.GetFileName().IsEmpty()) return false;
  for (TPopup& entry : mStack) {
    if (entry.mFile != file) continue;
    entry.mClosing = true;
    if (entry.mLayout) entry.mLayout->SendAction(keys::kOnLeave);
    return true;
  }
  return false;
}

bool CPopup::CloseTop() {
  EnsureModule();
  if (mStack.empty()) return false;
  TPopup& top = mStack.back();
  top.mClosing = true;
  if (top.mLayout) top.mLayout->SendAction(keys::kOnLeave);
  return true;
}

bool CPopup::IsOpen(const qot::io::CFileId& file) const {
  if (file.GetFileName().IsEmpty()) return false;
  for (const TPopup& entry : mStack)
    if (entry.mFile == file) return true;
  return false;
}

void CPopup::CloseAll() {
  // Emptied first: a layout's destruction may reach back here (a control's end sending an action).
  dtl::vector<TPopup> stack;
  stack.swap(mStack);
  for (TPopup& entry : stack) DropEntry(entry);
}

void CPopup::ReloadAll() {
  for (u32 i = 0; i < mStack.size(); ++i) {
    DropEntry(mStack[i]);
    CLayout* layout = LoadEntry(mStack[i]);
    // LoadEntry may have reached back into the stack; the index still names this entry's place.
    if (i < mStack.size()) mStack[i].mLayout = layout;
  }
  Reorder();
}

void CPopup::FrameStep() {
  for (u32 i = 0; i < mStack.size(); ++i) {
    TPopup& entry = mStack[i];
    if (!entry.mClosing || (entry.mLayout && !entry.mLayout->IsIdle())) continue;
    TPopup gone = entry;
    mStack.erase(mStack.begin() + i);
    DropEntry(gone);
    mSystem->NotifyTools();
    return;
  }
}

void CPopup::Reorder() {
  const gfxGui gui = gfx::CAPI::GetGui();
  if (!gui.FindLayer(kPopupLayer).Get()) return;
  const u32 count = gui.GetLayerCount();
  for (const TPopup& entry : mStack) {
    const gfxGuiLayer layer = gui.FindLayer(entry.mLayer);
    // The shared "Popup" layer of unnamed files cannot go below itself.
    if (!layer.Get() || layer.GetName() == qot::HashStringNS(kPopupLayer)) continue;
    layer.MoveToBottom();
    for (u32 at = 0; at + 1 < count && gui.GetLayer(at + 1).GetName() != qot::HashStringNS(kPopupLayer); ++at)
      layer.MoveUp();
  }
}

}  // namespace qoz::gui
