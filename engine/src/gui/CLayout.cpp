#include "gui/CLayout.h"

#include "gui/CCanvas.h"
#include "gui/CControl.h"
#include "gui/CGuiSystem.h"
#include "gui/GuiKeys.h"
#include "GuiReport.h"
#include "qot/dtl/algorithm.h"
#include "qot/mem/CreateObjects.h"

namespace qoz::gui {

namespace {
// A point relative to a control, as the integer the control is given; saturated, since positions
// from data may lie far outside the screen.
s32 Local(float v) {
  if (!(v > -2147483520.0f)) return -2147483520;
  if (v >= 2147483520.0f) return 2147483520;
  return s32(v);
}

// Whether the point lies in the control's displayed rectangle; the point relative to its corner.
bool Hit(const CControl* control, s32 x, s32 y, s32& localX, s32& localY) {
  float cx, cy, w, h;
  control->GetCurrentPosition(cx, cy);
  control->GetCurrentSize(w, h);
  const float fx = float(x), fy = float(y);
  if (!(fx >= cx && fy >= cy && fx < cx + w && fy < cy + h)) return false;
  localX = Local(fx - cx);
  localY = Local(fy - cy);
  return true;
}
}  // namespace

u32 CLayout::WalkOnFrom(u32 index, const CControl* control) const {
  // A control's handler may take controls out of the layout (its own included): the downward walk
  // goes on below where the control now stands, never past the end of the list.
  for (u32 i = 0; i < mControls.size(); ++i)
    if (mControls[i] == control) return i;
  return index < mControls.size() ? index : mControls.size();
}

CLayout::CPass::~CPass() {
  if (--mLayout->mBusy == 0) mLayout->RunDeferred();
}

u32 CLayout::ReadSize(const resLock& root, const qot::HashStringNS& key, u32 def) {
  const resLock cell = root.DictFind(key);
  switch (cell.GetType()) {
    case res::TYPE_UINT:
      return cell.AsUInt(def);
    case res::TYPE_INT: {
      const s32 v = cell.AsInt(0);
      return v < 0 ? 0u : u32(v);
    }
    default:
      return def;
  }
}

CLayout::CLayout(const resLock& root, const gfxGuiLayer& layer, CGuiSystem* system)
    : mLayer(layer), mSystem(system), mResource(root) {
  // The root canvas keeps the default clip whatever the reference size the resource declares.
  CCanvas::TArea area;
  area.mWidth = float(kDefaultWidth);
  area.mHeight = float(kDefaultHeight);
  if (mSystem) mCanvas = mSystem->GetCanvas(mLayer, area);
  mReferenceWidth = mWidth = ReadSize(root, keys::kReferenceWidth, kDefaultWidth);
  mReferenceHeight = mHeight = ReadSize(root, keys::kReferenceHeight, kDefaultHeight);
  Rebuild(root);
  if (mSystem && mSystem->IsEditing()) BeginEditing();
}

CLayout::~CLayout() {
  DestroyControls();
  cfg::DestroyObject(0, mEditing);
  if (mSystem) mSystem->ReleaseCanvas(mCanvas);
}

void CLayout::BeginEditing() {
  if (!mControls.empty()) {
    static bool reported = false;
    if (!reported) {
      reported = true;
      Report("gui: editing controls (selection, frames, base values): not available yet");
    }
  }
  if (!mEditing) {
    mEditing = cfg::CreateObject<TEditingData>(0);
    if (mEditing) mEditing->mConfigurationName = keys::kBase;
  }
}

void CLayout::MarkUnsaved(bool persistent) {
  // Controls that are no part of the saved layout (run-time helpers) change nothing to save.
  if (!persistent || !mEditing || mEditing->mUnsaved) return;
  mEditing->mUnsaved = true;
  if (mSystem) {
    mSystem->CheckUnsavedLayouts();
    mSystem->NotifyTools();
  }
}

void CLayout::Rebuild(const resLock& root) {
  if (mBusy) {
    mRebuildPending = true;
    mPendingRoot = root;
    return;
  }
  mResource = root;
  if (mEditing) {
    // Built again from its resource, the layout shows the base and has nothing left to save.
    mEditing->mConfigurationName = keys::kBase;
    if (mEditing->mUnsaved) {
      mEditing->mUnsaved = false;
      if (mSystem) {
        mSystem->CheckUnsavedLayouts();
        mSystem->NotifyTools();
      }
    }
  }
  DestroyControls();
  const resLock array = root.DictFind(keys::kLayout);
  if (array.GetType() == res::TYPE_ARRAY) CreateControls(array);
  LayoutControls();
  if (mCanvas) mCanvas->Flush();
}

void CLayout::DestroyControls() {
  mHeld = kNone;
  if (mBusy) {
    for (u32 i = 0; i < mControls.size(); ++i) mPendingRemoval.push_back(mControls[i]);
    mControls.clear();
    return;
  }
  dtl::vector<CControl*> controls;
  controls.swap(mControls);
  for (u32 i = 0; i < controls.size(); ++i) CControl::Destroy(controls[i]);
}

void CLayout::CreateControls(const resLock& array) {
  mControls.clear();
  mControls.reserve(array.GetSize());
  if (mCanvas) mCanvas->Clear();
  CContext* context = mSystem ? mSystem->GetContext() : nullptr;
  CGameDataManager* data = mSystem ? mSystem->GetGameDataManager() : nullptr;
  CControlFactory* factory = mSystem ? mSystem->GetControlFactory() : nullptr;
  for (u32 i = 0; i < array.GetSize(); ++i) {
    CCanvas* nested = mCanvas ? mCanvas->PushClip() : nullptr;
    CControl* control = CControl::CreateFromResource(array.Item(i), nested, context, data, this, factory);
    if (mCanvas) mCanvas->PopClip();
    if (control) mControls.push_back(control);
  }
  if (mCanvas) mCanvas->Flush();
}

void CLayout::LayoutControls() {
  for (u32 i = 0; i < mControls.size(); ++i) mControls[i]->LayoutPass();
}

void CLayout::ReopenCanvases() {
  if (!mCanvas) return;
  mCanvas->Clear();
  for (u32 i = 0; i < mControls.size(); ++i) {
    mControls[i]->SetCanvas(mCanvas->PushClip());
    mCanvas->PopClip();
  }
  LayoutControls();
  mCanvas->Flush();
}

void CLayout::SelectConfiguration(const dtl::vector<qot::HashStringNS>& names) {
  const resLock configurations = mResource.DictFind(keys::kConfigurations);
  s32 choice = kNone;
  if (configurations.GetType() == res::TYPE_DICT) {
    for (u32 n = names.size(); n-- > 0 && choice == kNone;)
      for (u32 k = 0; k < configurations.GetSize(); ++k)
        if (configurations.DictKey(k).AsId(qot::HashStringNS()) == names[n]) {
          choice = s32(k);
          break;
        }
  }
  if (mEditing && mEditing->mConfiguration == choice) return;
  if (choice != kNone) {
    if (mEditing) mEditing->mConfigurationName = configurations.DictKey(u32(choice)).AsId(qot::HashStringNS());
    ApplyConfiguration(configurations.DictVal(u32(choice)));
  } else if (mConfiguration != kNone) {
    Rebuild(mResource);
  }
  mConfiguration = choice;
  if (mEditing) mEditing->mConfiguration = choice;
}

void CLayout::ApplyConfiguration(const resLock& configuration) {
  mReferenceWidth = mWidth = ReadSize(configuration, keys::kReferenceWidth, kDefaultWidth);
  mReferenceHeight = mHeight = ReadSize(configuration, keys::kReferenceHeight, kDefaultHeight);
  const resLock array = configuration.DictFind(keys::kLayout);
  if (array.GetType() != res::TYPE_ARRAY) return;
  // A configuration may name every control: one sorted index keeps the whole application n log n
  // where a scan per element would grow with the square of the layout.
  struct TNamed {
    qot::HashStringNS mName;
    u32 mIndex;
  };
  dtl::vector<TNamed> byName;
  byName.reserve(mControls.size());
  for (u32 i = 0; i < mControls.size(); ++i) byName.push_back(TNamed{mControls[i]->GetName(), i});
  // Equal names keep list order, so the first control of a name is the one found.
  dtl::heap_sort(byName.begin(), byName.end(), [](const TNamed& a, const TNamed& b) {
    return a.mName < b.mName || (a.mName == b.mName && a.mIndex < b.mIndex);
  });
  for (u32 i = 0; i < array.GetSize(); ++i) {
    const resLock entry = array.Item(i);
    if (entry.GetType() != res::TYPE_DICT) continue;
    const qot::HashStringNS name = entry.DictFind(keys::kName).AsId(qot::HashStringNS());
    const TNamed* found = dtl::lower_bound(byName.begin(), byName.end(), name,
                                           [](const TNamed& e, const qot::HashStringNS& k) { return e.mName < k; });
    if (found == byName.end() || found->mName != name) continue;
    CControl* control = mControls[found->mIndex];
    control->LoadProperties(entry);
    control->Invalidate();
  }
}

CControl* CLayout::FindControl(const qot::HashStringNS& name) const {
  for (u32 i = 0; i < mControls.size(); ++i)
    if (mControls[i]->GetName() == name) return mControls[i];
  return nullptr;
}

resLock CLayout::FindControlDictionary(const qot::HashStringNS& name) const {
  const resLock array = mResource.DictFind(keys::kLayout);
  if (array.GetType() != res::TYPE_ARRAY) return resLock();
  for (u32 i = 0; i < array.GetSize(); ++i) {
    const resLock entry = array.Item(i);
    if (entry.GetType() == res::TYPE_DICT && entry.DictFind(keys::kName).AsId(qot::HashStringNS()) == name)
      return entry;
  }
  return resLock();
}

void CLayout::Refresh(u32 now) {
  {
    CPass pass(this);
    for (u32 i = 0; i < mControls.size(); ++i) mControls[i]->Update(now);
  }
  if (mCanvas) mCanvas->Flush();
}

void CLayout::FixedStep() {
  CPass pass(this);
  for (u32 i = 0; i < mControls.size(); ++i) mControls[i]->Tick();
}

bool CLayout::IsIdle() const {
  for (u32 i = 0; i < mControls.size(); ++i)
    if (!mControls[i]->AreAnimationsFinished()) return false;
  return true;
}

void CLayout::SendAction(const qot::HashStringNS& name) {
  CPass pass(this);
  for (u32 i = 0; i < mControls.size(); ++i) mControls[i]->PlayControlAnimation(name);
}

bool CLayout::AddControl(CControl* control) {
  if (!control) return false;
  control->SetLayout(this);
  mControls.push_back(control);
  ReopenCanvases();
  MarkUnsaved(control->IsPersistent());
  return true;
}

void CLayout::EraseControl(CControl* control) {
  for (u32 i = 0; i < mControls.size(); ++i) {
    if (mControls[i] != control) continue;
    mControls.erase(mControls.begin() + i);
    if (mHeld == s32(i)) mHeld = kNone;
    else if (mHeld > s32(i)) --mHeld;
    CGuiSystem::ClearToolSelection();
    if (mBusy) mPendingRemoval.push_back(control);
    else CControl::Destroy(control);
    return;
  }
}

bool CLayout::RemoveControl(CControl* control) {
  // Asked before the control may be freed.
  const bool persistent = control && control->IsPersistent();
  EraseControl(control);
  // A removal inside a pass leaves the canvases to the pass's end, where the control is freed.
  if (!mBusy) ReopenCanvases();
  MarkUnsaved(persistent);
  return true;
}

void CLayout::RunDeferred() {
  // Each step may ask for more; the loop ends once nothing waits.
  while (mRebuildPending || !mPendingRemoval.empty()) {
    dtl::vector<CControl*> removed;
    removed.swap(mPendingRemoval);
    for (u32 i = 0; i < removed.size(); ++i) CControl::Destroy(removed[i]);
    if (mRebuildPending) {
      mRebuildPending = false;
      const resLock root = mPendingRoot;
      mPendingRoot = resLock();
      Rebuild(root);
    } else if (!removed.empty()) {
      ReopenCanvases();
    }
  }
}

void CLayout::SetLayer(const gfxGuiLayer& layer) {
  mLayer = layer;
  if (mCanvas) mCanvas->SetLayer(layer);
}

void CLayout::ClearCanvas() {
  if (!mCanvas) return;
  mCanvas->Clear();
  mCanvas->Flush();
}

// ---- input ----

bool CLayout::OnTouchDown(s32 x, s32 y, const void* touch) {
  if (mControls.empty() || !mInputEnabled) return false;
  CPass pass(this);
  CControl* taker = nullptr;
  s32 takerIndex = kNone;
  float localX = 0.0f, localY = 0.0f;
  for (u32 i = mControls.size(); i-- > 0;) {
    CControl* control = mControls[i];
    s32 lx, ly;
    if (!Hit(control, x, y, lx, ly)) continue;
    if (!control->GetBoolProperty(CControl::kPropFocusable) || !control->GetBoolProperty(CControl::kPropVisible))
      continue;
    if (!control->OnTouchDown(lx, ly, touch)) {
      i = WalkOnFrom(i, control);
      continue;
    }
    taker = control;
    takerIndex = s32(i);
    localX = float(lx);
    localY = float(ly);
    break;
  }
  if (!taker) return false;
  guiEventInfo info;
  info.mControl = guiControl(static_cast<const CControl*>(taker));
  if (mSystem) mSystem->NotifyListeners(1, taker->GetName(), dtl::any(info));
  taker->SetTouchDownPoint(localX, localY);
  if (gTouchDownHook) {
    const float point[2] = {localX, localY};
    gTouchDownHook(taker->GetName(), point, 1);
  }
  // A listener may have taken the control out of the layout meanwhile: find it again.
  takerIndex = kNone;
  for (u32 i = 0; i < mControls.size(); ++i)
    if (mControls[i] == taker) takerIndex = s32(i);
  if (takerIndex == kNone) return true;
  if (mHeld != kNone && mHeld != takerIndex && u32(mHeld) < mControls.size())
    mControls[u32(mHeld)]->SetBoolProperty(CControl::kPropFocused, false);
  if (takerIndex != mHeld) taker->SetBoolProperty(CControl::kPropFocused, true);
  mHeld = takerIndex;
  return true;
}

bool CLayout::OnTouchUp(s32 x, s32 y, const void* touch) {
  if (mHeld == kNone || u32(mHeld) >= mControls.size()) {
    mHeld = kNone;
    return false;
  }
  CPass pass(this);
  CControl* control = mControls[u32(mHeld)];
  float cx, cy;
  control->GetCurrentPosition(cx, cy);
  const s32 lx = Local(float(x) - cx), ly = Local(float(y) - cy);
  control->OnTouchUp(lx, ly, touch);
  guiEventInfo info;
  info.mControl = guiControl(static_cast<const CControl*>(control));
  if (mSystem) mSystem->NotifyListeners(2, control->GetName(), dtl::any(info));
  float w, h, px, py;
  control->GetCurrentSize(w, h);
  control->GetTouchDownPoint(px, py);
  float r = w < h ? w : h;
  if (r > 32.0f) r = 32.0f;
  const float dx = float(lx) - px, dy = float(ly) - py;
  if (dx * dx + dy * dy < r * r) control->OnTap(lx, ly, touch);
  mHeld = kNone;
  return true;
}

bool CLayout::OnTouchMove(s32 x, s32 y, const void* touch, s32 multiTap) {
  if (mControls.empty()) return false;
  CPass pass(this);
  if (mHeld != kNone && u32(mHeld) < mControls.size()) {
    CControl* control = mControls[u32(mHeld)];
    float cx, cy;
    control->GetCurrentPosition(cx, cy);
    control->OnTouchMove(Local(float(x) - cx), Local(float(y) - cy), touch);
    return true;
  }
  if (multiTap == 0) return false;
  for (u32 i = mControls.size(); i-- > 0;) {
    s32 lx, ly;
    CControl* control = mControls[i];
    if (!Hit(control, x, y, lx, ly)) continue;
    if (!control->OnTouchOver(lx, ly, touch)) {
      i = WalkOnFrom(i, control);
      continue;
    }
    mHeld = s32(i);
    return true;
  }
  return false;
}

bool CLayout::KeyPass(s32 code, int which) {
  CPass pass(this);
  for (u32 i = 0; i < mControls.size(); ++i) {
    CControl* control = mControls[i];
    if (!control->GetBoolProperty(CControl::kPropFocused)) continue;
    const bool taken = which == 0   ? control->OnKeyDown(code)
                       : which == 1 ? control->OnKeyUp(code)
                                    : control->OnKeyPhase3(code);
    if (taken) return true;
  }
  return false;
}

bool CLayout::OnKeyDown(s32 code) { return mInputEnabled && KeyPass(code, 0); }

bool CLayout::OnKeyUp(s32 code) { return mInputEnabled && KeyPass(code, 1); }

bool CLayout::OnKeyPhase3(s32 code) { return KeyPass(code, 2); }

}  // namespace qoz::gui
