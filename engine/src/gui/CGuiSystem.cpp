#include "gui/CGuiSystem.h"

#include <cstring>

#include "GuiReport.h"
#include "gfx/api/CAPI.h"
#include "gfx/api/Handles.h"
#include "gui/CAssetManager.h"
#include "gui/CControl.h"
#include "gui/CControlFactory.h"
#include "gut/CGameDataQuery.h"
#include "gui/CFont.h"
#include "gui/GuiWidgets.h"
#include "gui/widgets/CChooserBase.h"
#include "gui/widgets/CInformationDisplay.h"
#include "gui/widgets/NativeViewWidgets.h"
#include "gui/widgets/CCreditsTranslations.h"
#include "gui/widgets/CDock.h"
#include "gui/CLayout.h"
#include "gui/GuiKeys.h"
#include "qot/bindings/CExpose.h"
#include "qot/io/CFileSystem.h"
#include "qot/mem/CreateObjects.h"
#include "res/CResManager.h"
#include "sal/clock.h"
#include "sal/crt.h"

namespace qoz::gui {

TTouchDownHook gTouchDownHook = nullptr;

namespace {

bool EndsWithPackedName(const char* path) {
  const size_t length = std::strlen(path);
  return length >= 4 && std::strcmp(path + length - 4, ".bin") == 0;
}
CGuiSystem* gSystem = nullptr;

qot::HashStringNS PositionName(u32 position) {
  char text[16];
  sal::SPrintf(text, s32(sizeof text), "%u", unsigned(position));
  return qot::HashStringNS(text);
}
}  // namespace

CGuiSystem* CGuiSystem::Get() { return gSystem; }

void CGuiSystem::SetInstance(CGuiSystem* system) { gSystem = system; }

CGuiSystem::CPass::~CPass() {
  if (--mSystem->mBusy == 0) mSystem->RunDeferred();
}

CGuiSystem::CGuiSystem() {
  mLayouts.reserve(12);
  mLeaving.reserve(12);
}

CGuiSystem::~CGuiSystem() {
  mBusy = 0;
  Reset();
  RunDeferred();
  for (u32 i = 0; i < mOwnLayers.size(); ++i) mOwnLayers[i].RemoveAllObjects();
  mOwnLayers.clear();
  mCanvasPool.destroy();
  mContext.mAssets = nullptr;
  if (mFonts) mFonts->Clear();
  cfg::DestroyObject(0, mFonts);
  mFonts = nullptr;
  cfg::DestroyObject(0, mAssets);
  mAssets = nullptr;
  cfg::DestroyObject(0, mFactory);
  mFactory = nullptr;
  mListeners.clear();
}

void CGuiSystem::SetClock(TClock clock) {
  mClock = clock;
  if (mAssets) mAssets->SetClock(clock);
}

u32 CGuiSystem::Now() const { return mClock ? mClock() : u32(sal::GetTimeMs()); }

bool CGuiSystem::Init(res::CResManager* resources) {
  mResources = resources;
  const gfxGui gui = gfx::CAPI::GetGui();
  const gfxGuiLayer base = gui.CreateLayer(PositionName(0), 0);
  mBaseLayer = 0;
  for (u32 i = 0; i < gui.GetLayerCount(); ++i)
    if (gui.GetLayer(i).Get() == base.Get()) mBaseLayer = s32(i);
  if (base.Get()) mOwnLayers.push_back(base);
  const gfxGuiLayer hud = gui.CreateLayer(keys::kHUD, 0);
  if (hud.Get()) mOwnLayers.push_back(hud);
  for (u32 i = 1; i < kLayerCount; ++i) {
    const gfxGuiLayer layer = gui.CreateLayer(PositionName(i), 0);
    if (layer.Get()) mOwnLayers.push_back(layer);
  }
  gui.FindLayer(keys::kDebugGui).MoveToTop();

  mFactory = cfg::CreateObject<CControlFactory>(0);
  if (!mFactory) return false;
  mFactory->RegisterBuiltInTypes();
  RegisterTextWidgets(mFactory);
  RegisterChooserWidgets(mFactory);
  RegisterDataWidgets(mFactory);
  RegisterPlatformViewWidgets(mFactory);
  RegisterGalleryWidgets(mFactory);
  RegisterCreditsWidget(mFactory);
  mContext.mSystem = this;
  mContext.mResources = resources;
  mAssets = cfg::CreateObject<CAssetManager>(0, cfg::TMemoryMonitorInfo(), resources);
  if (!mAssets) return false;
  mAssets->SetClock(mClock);
  mContext.mAssets = mAssets;
  mFonts = cfg::CreateObject<CFontManager>(0, cfg::TMemoryMonitorInfo(), resources);
  if (!mFonts) return false;
  // As many canvases per chunk as fit after the chunk's own header.
  if (!mCanvasPool.init(kCanvasChunkBytes, "CanvasPool")) return false;
  qot::io::AddFileListener(qot::io::TFileListener(this, &CGuiSystem::OnFilesChanged));
  mFileListener = true;
  return true;
}

// ---- steps and frames ----

void CGuiSystem::Update() {
  const u32 now = Now();
  if (mLastUpdate == 0) {
    mLastUpdate = now;
    return;
  }
  if (now - mLastUpdate >= kMaxLagMs + 1) mLastUpdate = now - kMaxLagMs;
  CPass pass(this);
  // Differences stay right when the millisecond count wraps; sums would not.
  while (now - mLastUpdate >= kStepMs) {
    for (u32 i = 0; i < mLayouts.size(); ++i) mLayouts[i].mLayout->FixedStep();
    mLastUpdate += kStepMs;
  }
}

void CGuiSystem::Render() {
  {
    CPass pass(this);
    const u32 now = Now();
    for (u32 i = 0; i < mLayouts.size(); ++i) mLayouts[i].mLayout->Refresh(now);
    bool purge = false;
    for (u32 i = 0; i < mLeaving.size();) {
      CLayout* layout = mLeaving[i].mLayout;
      layout->Refresh(now);
      if (!layout->IsIdle()) {
        ++i;
        continue;
      }
      mLeaving.erase(mLeaving.begin() + i);
      DropLayout(layout);
      purge = true;
    }
    if (purge) gfx::CAPI::GetManager().PurgeUnused();
    if (!CPopup::HasModule()) mPopups.FrameStep();
    NotifyListeners(kEventFrameDrawn, qot::HashStringNS(), dtl::any());
    if (mKillLeaving) {
      mKillLeaving = false;
      while (!mLeaving.empty()) {
        CLayout* layout = mLeaving.back().mLayout;
        mLeaving.pop_back();
        DropLayout(layout);
      }
    }
  }
}

void CGuiSystem::UpdateScheduled(u32) { Update(); }

void CGuiSystem::RenderScheduled(u32) { Render(); }

// ---- listeners ----

void CGuiSystem::NotifyListeners(u32 kind, const qot::HashStringNS& name, const dtl::any& data) {
  {
    CPass pass(this);
    // Listeners added during the pass wait for the next one; one removed meanwhile is not called.
    const u32 count = mListeners.size();
    for (u32 i = 0; i < count && i < mListeners.size(); ++i) {
      if (mListeners[i].mRemoved) continue;
      const guiAPI::TListener listener = mListeners[i].mListener;
      const TListener framework = mListeners[i].mFramework;
      if (listener) listener(kind, name, data);
      else if (framework) framework(s32(kind), name);
    }
    if (kind == kEventAction)
      for (u32 i = 0; i < mLayouts.size(); ++i) mLayouts[i].mLayout->SendAction(name);
  }
}

void CGuiSystem::EraseRemovedListeners() {
  for (u32 i = 0; i < mListeners.size();) {
    if (mListeners[i].mRemoved) mListeners.erase(mListeners.begin() + i);
    else ++i;
  }
}

void CGuiSystem::SendAction(const qot::HashStringNS& name) {
  NotifyListeners(kEventAction, name, dtl::any(qot::HashStringNS()));
}

template <class TFn>
void CGuiSystem::Add(TFn TListenerEntry::*slot, const TFn& listener) {
  if (!listener) return;
  for (u32 i = 0; i < mListeners.size(); ++i)
    if (mListeners[i].*slot == listener) {
      mListeners[i].mRemoved = false;
      return;
    }
  TListenerEntry entry;
  entry.*slot = listener;
  mListeners.push_back(entry);
}

template <class TFn>
void CGuiSystem::Remove(TFn TListenerEntry::*slot, const TFn& listener) {
  for (u32 i = 0; i < mListeners.size(); ++i)
    if (!(mListeners[i].*slot).is_null() && mListeners[i].*slot == listener) mListeners[i].mRemoved = true;
  // Inside a notification the entry stays, flagged, until the pass ends.
  if (!mBusy) EraseRemovedListeners();
}

void CGuiSystem::AddListener(const guiAPI::TListener& listener) { Add(&TListenerEntry::mListener, listener); }

void CGuiSystem::RemoveListener(const guiAPI::TListener& listener) { Remove(&TListenerEntry::mListener, listener); }

void CGuiSystem::AddListener(const TListener& listener) { Add(&TListenerEntry::mFramework, listener); }

void CGuiSystem::RemoveListener(const TListener& listener) { Remove(&TListenerEntry::mFramework, listener); }

// ---- input ----

bool CGuiSystem::ProcessInput(qot::input::TInputEvent& event) {
  if (mInputBlocked) return true;
  CPass pass(this);
  if (event.mKind == qot::input::EInputEventKind_Touch) {
    const auto& touch = static_cast<const qot::input::TInputEventTouch&>(event);
    const s32 first = mFirstInteractive < 0 ? 0 : mFirstInteractive;
    bool offered = false;
    for (s32 i = s32(mLayouts.size()) - 1; i >= first; --i) {
      if (u32(i) >= mLayouts.size()) continue;
      CLayout* layout = mLayouts[u32(i)].mLayout;
      bool taken = false;
      switch (touch.mPhase) {
        case qot::input::ETouchPhase_Began:
          offered = true;
          taken = layout->OnTouchDown(touch.mX, touch.mY, touch.mTouchId);
          if (taken) mFocused = i;
          break;
        case qot::input::ETouchPhase_Ended:
          taken = layout->OnTouchUp(touch.mX, touch.mY, touch.mTouchId);
          break;
        case qot::input::ETouchPhase_Moved:
          taken = layout->OnTouchMove(touch.mX, touch.mY, touch.mTouchId, touch.mTouchClass);
          break;
        default:
          break;
      }
      if (taken) return true;
    }
    if (offered && gTouchDownHook) {
      const float point[2] = {float(touch.mX), float(touch.mY)};
      gTouchDownHook(qot::HashStringNS(), point, 0);
    }
    return false;
  }
  if (event.mKind == qot::input::EInputEventKind_Button) {
    auto& key = static_cast<qot::input::TInputEventButton&>(event);
    // Before a touch has picked one, the keys go to the first layout with controls: a screen drawn
    // over the 3D scene lies above the empty layout that holds the layer under it.
    if (mFocused < 0) {
      mFocused = 0;
      for (u32 i = 0; i < mLayouts.size(); ++i)
        if (mLayouts[i].mLayout->GetControlCount() > 0) {
          mFocused = s32(i);
          break;
        }
    }
    if (mLayouts.empty() || u32(mFocused) >= mLayouts.size()) return false;
    CLayout* layout = mLayouts[u32(mFocused)].mLayout;
    bool taken;
    if (key.mAction == 3 && !key.mHandled) taken = layout->OnKeyPhase3(key.mKey);
    else if (key.mAction == qot::input::EButtonAction_Pressed && !key.mHandled) taken = layout->OnKeyDown(key.mKey);
    else taken = layout->OnKeyUp(key.mKey);
    if (!taken) return false;
    key.mHandled = 1;
    return true;
  }
  return false;
}

// ---- layouts ----

CCanvas* CGuiSystem::GetCanvas(const gfxGuiLayer& layer, const CCanvas::TArea& area) {
  CCanvas* canvas = mCanvasPool.create();
  if (canvas) canvas->Init(&mContext, layer, area);
  return canvas;
}

void CGuiSystem::ReleaseCanvas(CCanvas*& canvas) {
  if (!canvas) return;
  canvas->Clear();
  mCanvasPool.destroy(canvas);
  canvas = nullptr;
}

CLayout* CGuiSystem::NewLayout(const resLock& root, const gfxGuiLayer& layer) {
  CLayout* layout = cfg::CreateObject<CLayout>(0, cfg::TMemoryMonitorInfo(), root, layer, this);
  if (layout) ApplyConfigurations(layout);
  return layout;
}

void CGuiSystem::ApplyConfigurations(CLayout* layout) {
  layout->SelectConfiguration(mBaseConfigurations);
  layout->SelectConfiguration(mConfigurations);
}

gfxGuiLayer CGuiSystem::LayerForPosition(u32 position) {
  // Only "0" to "16" exist: a layout further on has no layer and is not drawn.
  if (position >= kLayerCount) return gfxGuiLayer();
  return gfx::CAPI::GetGui().FindLayer(PositionName(position));
}

void CGuiSystem::DropLayout(CLayout* layout) {
  if (!layout) return;
  if (mBusy) {
    mGraveyard.push_back(layout);
    return;
  }
  layout->DestroyControls();
  cfg::DestroyObject(0, layout);
}

void CGuiSystem::DestroyLayout(CLayout* layout) {
  // Destroyed while still listed (not unloaded first), it would be stepped and drawn after its end.
  for (dtl::vector<TLayout>* list : {&mLayouts, &mLeaving})
    for (u32 i = 0; i < list->size(); ++i)
      if ((*list)[i].mLayout == layout) {
        if (list == &mLayouts) layout->ClearCanvas();
        list->erase(list->begin() + i);
        break;
      }
  DropLayout(layout);
}

void CGuiSystem::RunDeferred() {
  EraseRemovedListeners();
  while (!mGraveyard.empty()) {
    CLayout* layout = mGraveyard.back();
    mGraveyard.pop_back();
    DropLayout(layout);
  }
}

CLayout* CGuiSystem::LoadLayout(const qot::HashStringNS& layerName, const resFileId& file) {
  const gfxGuiLayer layer = gfx::CAPI::GetGui().CreateLayer(layerName, 1);
  resLock root;
  TLayout entry;
  if (file.GetFileId().GetFileName().IsEmpty()) {
    entry.mFile = qot::io::CFileId(layerName.c_str());
  } else {
    entry.mFile = file.GetFileId();
    resRef ref = mResources ? mResources->Load(file) : resRef();
    // A layout named as written ("dlg/ok.ui") is packed under its document's name ("dlg/ok.ui.bin").
    if (ref.IsEmpty() && mResources && !EndsWithPackedName(file.GetFullPath())) {
      const dtl::string packed = dtl::string(file.GetFullPath()) + ".bin";
      ref = mResources->Load(resFileId(packed.c_str()));
    }
    if (ref.IsEmpty()) Report("gui: layout \"%s\" cannot be loaded: the layout has no controls", file.GetFullPath());
    root = resLock(ref);
  }
  CLayout* layout = NewLayout(root, layer);
  if (!layout) return nullptr;
  entry.mLayout = layout;
  entry.mExplicit = true;
  mLayouts.push_back(entry);
  return layout;
}

void CGuiSystem::UnloadLayout(CLayout* layout) {
  for (u32 i = 0; i < mLayouts.size(); ++i) {
    if (mLayouts[i].mLayout != layout) continue;
    layout->ClearCanvas();
    mLayouts.erase(mLayouts.begin() + i);
    return;
  }
}

void CGuiSystem::CollectLayoutActions(const qot::io::CFileId& file, dtl::vector<qot::HashStringNS>& names) {
  const qot::io::CFileId resolved = ResolveFile(file);
  for (u32 i = 0; i < mLayouts.size(); ++i) {
    if (!(mLayouts[i].mFile == resolved)) continue;
    const CLayout* layout = mLayouts[i].mLayout;
    dtl::vector<s32> properties;
    for (u32 c = 0; c < layout->GetControlCount(); ++c) {
      CControl* control = layout->GetControl(c);
      // A control whose actions are named by its properties sends those names (a chooser lists its
      // default name for tools, but sends its "onselect"); the others list the fixed names they send.
      properties.clear();
      control->CollectActionProperties(properties);
      if (properties.empty()) control->CollectActions(names);
      for (u32 p = 0; p < properties.size(); ++p) {
        const qot::HashStringNS action = control->GetHashStringProperty(u32(properties[p]));
        if (!action.IsEmpty()) names.push_back(action);
      }
    }
    return;
  }
}

bool CGuiSystem::SetLayouts(const dtl::vector<qot::io::CFileId>& files, u32 firstInput) {
  CPass pass(this);
  mFirstInteractive = firstInput > 0x7FFFFFFFu ? 0x7FFFFFFF : s32(firstInput);
  dtl::vector<qot::io::CFileId> resolved;
  resolved.reserve(files.size());
  for (u32 i = 0; i < files.size(); ++i) resolved.push_back(ResolveFile(files[i]));

  bool moved = false;
  for (u32 i = 0; i < mLayouts.size();) {
    bool kept = mLayouts[i].mExplicit;
    for (u32 r = 0; r < resolved.size() && !kept; ++r) kept = resolved[r] == mLayouts[i].mFile;
    if (kept) {
      ++i;
      continue;
    }
    const TLayout entry = mLayouts[i];
    mLayouts.erase(mLayouts.begin() + i);
    mLeaving.push_back(entry);
    entry.mLayout->SendAction(keys::kOnLeave);
    moved = true;
  }
  if (moved) mFocused = -1;

  for (u32 i = 0; i < resolved.size(); ++i) {
    s32 found = -1;
    for (u32 j = 0; j < mLayouts.size() && found < 0; ++j)
      if (mLayouts[j].mFile == resolved[i]) found = s32(j);
    if (found < 0) {
      const resRef ref = mResources ? mResources->Load(resFileId(resolved[i])) : resRef();
      if (ref.IsEmpty()) {
        Report("gui: layout \"%s\" cannot be loaded", resolved[i].GetFullPath());
        return false;
      }
      CLayout* layout = NewLayout(resLock(ref), LayerForPosition(i));
      if (!layout) return false;
      layout->SendAction(keys::kOnEnter);
      layout->Refresh(Now());
      TLayout entry;
      entry.mFile = resolved[i];
      entry.mLayout = layout;
      mLayouts.insert(mLayouts.begin() + (i < mLayouts.size() ? i : mLayouts.size()), entry);
    } else if (u32(found) != i && i < mLayouts.size()) {
      const TLayout swap = mLayouts[i];
      mLayouts[i] = mLayouts[u32(found)];
      mLayouts[u32(found)] = swap;
    }
  }
  gfx::CAPI::GetManager().PurgeUnused();
  for (u32 i = 0; i < mLayouts.size(); ++i)
    if (!mLayouts[i].mExplicit) mLayouts[i].mLayout->SetLayer(LayerForPosition(i));
  NotifyTools();
  return true;
}

// ---- virtual GUIs ----

u32 CGuiSystem::LoadVirtualGUIs(const resLock& array) {
  if (array.GetType() != res::TYPE_ARRAY) return 0;
  for (u32 k = 0; k + 1 < array.GetSize(); k += 2) {
    const u32 idType = array.Item(k).GetType();
    if (idType != res::TYPE_FILEID && idType != res::TYPE_ID) continue;
    const qot::io::CFileId id = array.Item(k).AsFileId(resFileId()).GetFileId();
    if (HasVirtualGUI(id)) continue;
    const resLock description = array.Item(k + 1);
    if (description.GetType() != res::TYPE_ARRAY || description.GetSize() == 0) continue;
    TVirtualGUI entry;
    entry.mFile = id;
    entry.mOptions.reserve(description.GetSize() - 1);
    for (u32 o = 0; o + 1 < description.GetSize(); ++o)
      entry.mOptions.push_back(description.Item(o).AsFileId(resFileId()).GetFileId());
    entry.mSelectorDescription = description.Item(description.GetSize() - 1);
    entry.mSelector = cfg::CreateObject<CGameDataQuery>(0);
    if (!entry.mSelector) continue;
    mGameData.BindParameter(entry.mSelector, entry.mSelectorDescription);
    if (!mVirtualGUIs.push_back(entry)) cfg::DestroyObject(0, entry.mSelector);
  }
  return array.GetSize();
}

bool CGuiSystem::HasVirtualGUI(const qot::io::CFileId& id) const {
  for (u32 i = 0; i < mVirtualGUIs.size(); ++i)
    if (mVirtualGUIs[i].mFile == id) return true;
  return false;
}

s32 CGuiSystem::EvaluateSelector(TVirtualGUI& entry) {
  // The state graph names its virtual GUIs at start, possibly before the game registers the provider
  // a selector asks: an unbound selector tries again, and answers 0 (the first option) while unbound.
  if (entry.mSelector && !entry.mSelector->IsBound()) mGameData.BindParameter(entry.mSelector, entry.mSelectorDescription);
  const float value = entry.mSelector ? entry.mSelector->GetFloat() : 0.0f;
  // Truncated toward zero: anything from -1 to 0 is the first option. NaN and values no index can
  // hold are out of range.
  if (!(value > -1.0f && value < 2147483648.0f)) return -1;
  return s32(value);
}

qot::io::CFileId CGuiSystem::ResolveFile(const qot::io::CFileId& id) {
  for (u32 i = 0; i < mVirtualGUIs.size(); ++i) {
    if (!(mVirtualGUIs[i].mFile == id)) continue;
    const s32 option = EvaluateSelector(mVirtualGUIs[i]);
    // A selector outside the options names no file: the id stays, and loading it fails in the open.
    if (option < 0 || u32(option) >= mVirtualGUIs[i].mOptions.size()) return id;
    return mVirtualGUIs[i].mOptions[u32(option)];
  }
  return id;
}

// ---- screen, layers ----

u32 CGuiSystem::SetScreenConfiguration(s32 width, s32 height, const dtl::vector<qot::HashStringNS>& names) {
  mScreenWidth = width;
  mScreenHeight = height;
  mConfigurations = names;
  if (mBaseConfigurations.empty()) mBaseConfigurations = names;
  CPass pass(this);
  for (u32 i = 0; i < mLayouts.size(); ++i) mLayouts[i].mLayout->SelectConfiguration(mConfigurations);
  return mLayouts.size();
}

void CGuiSystem::SetLayerOrder(const qot::HashStringNS& name, s32 offset) {
  const gfxGuiLayer layer = GetLayer(name);
  if (!layer.Get()) return;
  layer.MoveToBottom();
  const s64 steps = s64(offset) + s64(mBaseLayer);
  const u32 count = gfx::CAPI::GetGui().GetLayerCount();
  // More moves than there are layers change nothing further.
  for (s64 i = 0; i < steps && i < s64(count); ++i) layer.MoveUp();
}

gfxGuiLayer CGuiSystem::GetLayer(const qot::HashStringNS& name) const { return gfx::CAPI::GetGui().FindLayer(name); }

bool CGuiSystem::FontHasGlyph(s32 font, u32 code) {
  if (!mFonts) return false;
  const TFontRef found = mFonts->GetFont(font);
  return found && found->HasGlyphCode(code);
}

// ---- whole-system operations ----

void CGuiSystem::Reset() {
  if (mFileListener) {
    qot::io::RemoveFileListener(qot::io::TFileListener(this, &CGuiSystem::OnFilesChanged));
    mFileListener = false;
  }
  ClearToolSelection();
  mPopups.CloseAll();
  while (!mLeaving.empty()) {
    CLayout* layout = mLeaving.back().mLayout;
    mLeaving.pop_back();
    DropLayout(layout);
  }
  while (!mLayouts.empty()) {
    CLayout* layout = mLayouts.back().mLayout;
    mLayouts.pop_back();
    DropLayout(layout);
  }
  mFocused = -1;
  for (u32 i = 0; i < mVirtualGUIs.size(); ++i) cfg::DestroyObject(0, mVirtualGUIs[i].mSelector);
  mVirtualGUIs.clear();
  mTranslate = nullptr;
}

CTranslate* CGuiSystem::GetTranslate() {
  // A provider that left the registry may be gone: the cached pointer is only used while registered.
  if (mTranslate && mGameData.IsRegistered(mTranslate)) return mTranslate;
  mTranslate = dynamic_cast<CTranslate*>(mGameData.FindProvider(qot::HashStringNS("translate")));
  return mTranslate;
}

void CGuiSystem::ReloadLayouts() {
  ClearToolSelection();
  // Every entry's id, explicit ones included: standing in the list, they keep the state layouts in
  // the places they held around them.
  dtl::vector<qot::io::CFileId> files;
  files.reserve(mLayouts.size());
  for (u32 i = 0; i < mLayouts.size(); ++i) files.push_back(mLayouts[i].mFile);
  // Out and back in: the state layouts come back from freshly loaded resources, the explicit ones stay.
  SetLayouts(dtl::vector<qot::io::CFileId>(), 0u);
  SetLayouts(files, 0u);
  mPopups.ReloadAll();
}

void CGuiSystem::NotifyTools() { qot::ExposeNotifyObject(qotBindedObj::Make(this)); }

void CGuiSystem::ClearToolSelection() { qot::GetSelection(keys::kGuiSelection, true).Clear(); }

void CGuiSystem::CheckUnsavedLayouts() {
  bool unsaved = false;
  for (u32 i = 0; i < mLayouts.size() && !unsaved; ++i) unsaved = mLayouts[i].mLayout->HasUnsavedEdits();
  // With nothing unsaved the warning would be taken down; no warning is ever put up yet.
  if (!unsaved) return;
  static bool reported = false;
  if (!reported) {
    reported = true;
    Report("gui: the development tools' warning \"There are unsaved layouts\": not available yet");
  }
}

void CGuiSystem::OnAtlasesReloaded() {
  // Layouts hold descriptions cut from the old atlas: the state layouts are built again over the new
  // one, and the controls of layouts loaded by code, which stand through the reload, draw again.
  ReloadLayouts();
  for (const dtl::vector<TLayout>* list : {&mLayouts, &mLeaving})
    for (u32 i = 0; i < list->size(); ++i) {
      CLayout* layout = (*list)[i].mLayout;
      for (u32 c = 0; c < layout->GetControlCount(); ++c) layout->GetControl(c)->Invalidate();
    }
}

void CGuiSystem::OnFilesChanged(const qot::io::TFileChange* first, const qot::io::TFileChange* last) {
  for (const qot::io::TFileChange* change = first; change != last; ++change) {
    if (change->mType != sal_enums::FILE_UPDATE_CHANGED) continue;
    if (sal::StrICmp(change->mId.GetExtension().c_str(), "ui", -1) != 0) continue;
    ReloadLayouts();
    return;
  }
}

CControl* CGuiSystem::FindControl(const qot::HashStringNS& name) const {
  for (u32 i = mLayouts.size(); i-- > 0;)
    if (CControl* control = mLayouts[i].mLayout->FindControl(name)) return control;
  return nullptr;
}

void CGuiSystem::RegisterControlType(const qot::HashStringNS& type, guiAPI::TCustomCreator creator, bool replace) {
  if (mFactory) mFactory->RegisterCustomType(type, creator, replace);
}

int CGuiSystem::PurgeUnusedResources(int flag) {
  if (!mResources || flag == 0) return 0;
  int total = 0;
  for (int n = mResources->ReleaseUnused(flag); n > 0; n = mResources->ReleaseUnused(flag)) total += n;
  return total;
}

}  // namespace qoz::gui
