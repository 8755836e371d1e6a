#include "gui/CControl.h"

#include <cmath>

#include "gui/CCanvas.h"
#include "gui/CContext.h"
#include "gui/CAssetManager.h"
#include "gui/CControlFactory.h"
#include "gut/CGameDataQuery.h"
#include "gui/CGuiSystem.h"
#include "gui/GuiKeys.h"
#include "GuiReport.h"
#include "qot/mem/CreateObjects.h"
#include "res/CRes.h"

namespace qoz::gui {

namespace {

bool IsNumber(u32 type) { return type == res::TYPE_UINT || type == res::TYPE_INT || type == res::TYPE_FLOAT; }

// A number cell as a float; false for other cells and for values that are not finite.
bool ReadNumber(const resLock& cell, float& out) {
  if (!IsNumber(cell.GetType())) return false;
  const float value = cell.AsFloat(0.0f);
  if (!std::isfinite(value)) return false;
  out = value;
  return true;
}

// Milliseconds from data: unsigned and signed numbers, saturated to the positive range of s32.
s32 ReadMs(const resLock& cell, s32 def) {
  switch (cell.GetType()) {
    case res::TYPE_UINT: {
      const u32 v = cell.AsUInt(0);
      return v > 0x7FFFFFFFu ? 0x7FFFFFFF : s32(v);
    }
    case res::TYPE_INT: {
      const s32 v = cell.AsInt(0);
      return v < 0 ? 0 : v;
    }
    case res::TYPE_FLOAT: {
      const float v = cell.AsFloat(0.0f);
      if (!(v > 0.0f)) return 0;
      return v >= 2147483520.0f ? 0x7FFFFFFF : s32(v);
    }
    default:
      return def;
  }
}

ECurveType CurveFromName(const qot::HashStringNS& name) {
  if (name == keys::kBezier) return kCurveBezier;
  if (name == keys::kLinear) return kCurveLinear;
  return kCurveNone;
}

u32 PopCount(u64 bits) { return u32(__builtin_popcountll(bits)); }

}  // namespace

CControl::CControl() = default;

CControl::~CControl() {
  for (u32 i = 0; i < mBindings.size(); ++i) cfg::DestroyObject(0, mBindings[i].mQuery);
  mBindings.clear();
  mTable.Clear();
  mAnimators.clear();
}

void CControl::ReportBadRegistration(const char* name, u32 index) {
  Report("gui: property \"%s\" registered at index %u out of order: refused", name ? name : "", unsigned(index));
}

CControl* CControl::CreateFromResource(const resLock& entry, CCanvas* canvas, CContext* context,
                                       CGameDataManager* data, CLayout* layout, CControlFactory* factory) {
  if (!factory || entry.GetType() != res::TYPE_DICT) return nullptr;
  const qot::HashStringNS type = entry.DictFind(keys::kType).AsId(qot::HashStringNS());
  if (type.IsEmpty()) return nullptr;
  CControl* control = factory->Create(type);
  if (!control) return nullptr;
  control->mCanvas = canvas;
  control->mLayout = layout;
  control->Init(entry, context, data);
  return control;
}

void CControl::Destroy(CControl* control) {
  if (!control) return;
  control->OnDestroy();
  cfg::DestroyObject(0, control);
}

void CControl::Init(const resLock& entry, CContext* context, CGameDataManager* data) {
  mContext = context;
  mData = data;
  // Counting first lets the table take its room once.
  mSizingPass = true;
  mReserve = 0;
  RegisterProperties();
  mSizingPass = false;
  if (ptable* values = mTable.CreateBody()) values->Reserve(mReserve);
  RegisterProperties();
  OnPropertiesRegistered();
  mDefaults = mTable.Clone();
  if (entry.GetType() == res::TYPE_DICT) LoadProperties(entry);
  OnLoaded(entry);
}

void CControl::RegisterBaseProperties() {
  RegisterProperty(kPropName, keys::kName, qot::HashStringNS());
  RegisterProperty(kPropType, keys::kType, qot::HashStringNS());
  RegisterProperty(kPropX, keys::kX, 0.0f, true, kCurveBezier, 350);
  RegisterProperty(kPropY, keys::kY, 0.0f, true, kCurveBezier, 350);
  RegisterProperty(kPropWidth, keys::kWidth, 0.0f, true, kCurveBezier, 350);
  RegisterProperty(kPropHeight, keys::kHeight, 0.0f, true, kCurveBezier, 350);
  RegisterProperty(kPropAlpha, keys::kAlpha, 1.0f, true, kCurveBezier, 350);
  RegisterProperty(kPropFocusable, keys::kFocusable, false);
  RegisterProperty(kPropFocused, keys::kFocused, false);
  RegisterProperty(kPropVisible, keys::kVisible, true);
}

// ---- reading ----

template <class T>
const T* CControl::Read(u32 index) const {
  return mTable.GetValue<T>(index);
}

template <class T>
T* CControl::Write(u32 index) {
  T* value = mTable.GetValueW<T>(index);
  if (value) ++mChangeCount;
  return value;
}

u32 CControl::FindPropertyIndex(const qot::HashStringNS& name) const {
  for (u32 i = 0; i < mTable.Size(); ++i)
    if (mTable.GetName(i) == name) return i;
  return kNoProperty;
}

u32 CControl::AnimatorSlot(u32 index) const {
  return PopCount(mAnimatedMask & ((u64(1) << index) - 1));
}

CPropertyInterpolator* CControl::Animator(u32 index) {
  if (!HasAnimator(index)) return nullptr;
  const u32 slot = AnimatorSlot(index);
  return slot < mAnimators.size() ? &mAnimators[slot] : nullptr;
}

const CPropertyInterpolator* CControl::GetAnimator(u32 index) const {
  return const_cast<CControl*>(this)->Animator(index);
}

const CGameDataQuery* CControl::WriteThrough(u32 index) const {
  return mReadingLayout ? nullptr : GetBinding(index);
}

const CGameDataQuery* CControl::GetBinding(u32 index) const {
  for (u32 i = 0; i < mBindings.size(); ++i)
    if (mBindings[i].mIndex == index) return mBindings[i].mQuery->IsBound() ? mBindings[i].mQuery : nullptr;
  return nullptr;
}

float CControl::GetFloatProperty(u32 index) const {
  const float* value = Read<float>(index);
  if (!value) return 0.0f;
  if (const CGameDataQuery* query = GetBinding(index)) {
    // A provider's non-finite answer would reach positions and sizes: the stored value stands.
    const float bound = query->GetFloat();
    if (std::isfinite(bound)) return bound;
  }
  return *value;
}

float CControl::GetCurrentFloatProperty(u32 index) const {
  const CPropertyInterpolator* animator = GetAnimator(index);
  if (animator && (!animator->IsFinished() || !GetBinding(index))) return animator->GetCurrent();
  return GetFloatProperty(index);
}

void CControl::GetPosition(float& x, float& y) const {
  x = GetFloatProperty(kPropX);
  y = GetFloatProperty(kPropY);
}

void CControl::GetSize(float& width, float& height) const {
  width = GetFloatProperty(kPropWidth);
  height = GetFloatProperty(kPropHeight);
}

void CControl::GetCurrentPosition(float& x, float& y) const {
  x = GetCurrentFloatProperty(kPropX);
  y = GetCurrentFloatProperty(kPropY);
}

void CControl::GetCurrentSize(float& width, float& height) const {
  width = GetCurrentFloatProperty(kPropWidth);
  height = GetCurrentFloatProperty(kPropHeight);
}

bool CControl::GetBoolProperty(u32 index) const {
  const bool* value = Read<bool>(index);
  if (!value) return false;
  if (const CGameDataQuery* query = GetBinding(index)) return query->GetBool();
  return *value;
}

qot::HashStringNS CControl::GetHashStringProperty(u32 index) const {
  const qot::HashStringNS* value = Read<qot::HashStringNS>(index);
  if (!value) return qot::HashStringNS();
  if (const CGameDataQuery* query = GetBinding(index)) return qot::HashStringNS(query->GetString());
  return *value;
}

qot::HashStringCS CControl::GetStringProperty(u32 index) const {
  const qot::HashStringCS* value = Read<qot::HashStringCS>(index);
  if (!value) return qot::HashStringCS();
  if (const CGameDataQuery* query = GetBinding(index)) return qot::HashStringCS(query->GetString());
  return *value;
}

GColor<float> CControl::GetColorProperty(u32 index) const {
  const GColor<float>* value = Read<GColor<float>>(index);
  if (!value) return GColor<float>(0.0f, 0.0f, 0.0f, 0.0f);
  if (const CGameDataQuery* query = GetBinding(index)) return query->GetColor();
  return *value;
}

GColor<float> CControl::GetColorWithAlpha(u32 index) const {
  GColor<float> colour = GetColorProperty(index);
  colour.a *= GetCurrentFloatProperty(kPropAlpha);
  return colour;
}

resFileId CControl::GetResFileIdProperty(u32 index) const {
  const resFileId* value = Read<resFileId>(index);
  return value ? *value : resFileId();
}

guiSpriteProp CControl::GetSpriteProperty(u32 index) const {
  const guiSpriteProp* value = Read<guiSpriteProp>(index);
  return value ? *value : guiSpriteProp();
}

CPropTable CControl::GetPropTableProperty(u32 index) const {
  const CPropTable* value = Read<CPropTable>(index);
  return value ? *value : CPropTable();
}

bool CControl::CanTakeFocus() const { return GetBoolProperty(kPropFocusable) && GetBoolProperty(kPropVisible); }

bool CControl::IsFocused() const { return GetBoolProperty(kPropFocused); }

bool CControl::IsPropertyChanged(u32 index) const {
  if (HasAnimator(index)) return AreAnimationsFinished();
  return index < mTable.Size() && mTable.IsModified(index);
}

void CControl::ClearPropertyChanged(u32 index) {
  if (index >= mTable.Size()) return;
  mTable.GetValues()->Entries()[index].mFlags = 0;
}

bool CControl::AreAnimationsFinished() const {
  for (u32 i = 0; i < mAnimators.size(); ++i)
    if (!mAnimators[i].IsFinished()) return false;
  return true;
}

// ---- writing ----

void CControl::SetFloatProperty(u32 index, float value, const TAnimParams& params) {
  if (!std::isfinite(value)) return;
  const float* stored = Read<float>(index);
  if (!stored) return;
  if (params.mImmediate || *stored != value) *Write<float>(index) = value;
  if (CPropertyInterpolator* animator = Animator(index)) animator->SetTarget(value, params);
  if (const CGameDataQuery* query = WriteThrough(index)) query->SetFloat(value);
}

void CControl::SetFloatProperty(u32 index, float value, bool immediate) {
  TAnimParams params;
  params.mImmediate = immediate;
  SetFloatProperty(index, value, params);
}

void CControl::SetPosition(float x, float y, bool immediate) {
  SetFloatProperty(kPropX, x, immediate);
  SetFloatProperty(kPropY, y, immediate);
}

void CControl::SetSize(float width, float height, bool immediate) {
  SetFloatProperty(kPropWidth, width, immediate);
  SetFloatProperty(kPropHeight, height, immediate);
}

void CControl::SetCurrentFloatProperty(u32 index, float value) {
  if (!std::isfinite(value)) return;
  if (CPropertyInterpolator* animator = Animator(index)) {
    animator->SetTarget(value, TAnimParams::Immediate());
    return;
  }
  SetFloatProperty(index, value, TAnimParams());
}

// A bound property writes through to its provider as well.
void CControl::SetBoolProperty(u32 index, bool value) {
  bool* stored = Write<bool>(index);
  if (!stored) return;
  *stored = value;
  if (const CGameDataQuery* query = WriteThrough(index)) query->SetBool(value);
}

void CControl::SetHashStringProperty(u32 index, const qot::HashStringNS& value) {
  qot::HashStringNS* stored = Write<qot::HashStringNS>(index);
  if (!stored) return;
  *stored = value;
  if (const CGameDataQuery* query = WriteThrough(index)) query->SetString(value.c_str());
}

void CControl::SetStringProperty(u32 index, const qot::HashStringCS& value) {
  qot::HashStringCS* stored = Write<qot::HashStringCS>(index);
  if (!stored) return;
  *stored = value;
  if (const CGameDataQuery* query = WriteThrough(index)) query->SetString(value.c_str());
}

void CControl::SetColorProperty(u32 index, const GColor<float>& value) {
  GColor<float>* stored = Write<GColor<float>>(index);
  if (!stored) return;
  *stored = value;
  if (const CGameDataQuery* query = WriteThrough(index)) query->SetColor(value);
}

void CControl::SetResFileIdProperty(u32 index, const resFileId& value) {
  if (resFileId* stored = Write<resFileId>(index)) *stored = value;
}

void CControl::SetSpriteProperty(u32 index, const guiSpriteProp& value) {
  if (guiSpriteProp* stored = Write<guiSpriteProp>(index)) *stored = value;
}

void CControl::SetPropTableProperty(u32 index, const CPropTable& value) {
  if (CPropTable* stored = Write<CPropTable>(index)) *stored = value;
}

// ---- animation ----

void CControl::SetAnimationMode(u32 index, ECurveType curve, s32 durationMs) {
  if (mSizingPass || !Read<float>(index)) return;
  if (CPropertyInterpolator* animator = Animator(index)) {
    if (curve == kCurveNone) {
      mAnimators.erase(mAnimators.begin() + AnimatorSlot(index));
      mAnimatedMask &= ~(u64(1) << index);
    } else {
      animator->SetDefaults(curve, durationMs);
    }
    return;
  }
  if (curve == kCurveNone) return;
  mAnimators.insert(mAnimators.begin() + AnimatorSlot(index),
                    CPropertyInterpolator(GetFloatProperty(index), curve, durationMs));
  mAnimatedMask |= u64(1) << index;
}

void CControl::PlayControlAnimation(const qot::HashStringNS& name) {
  if (name == keys::kOnLeave && !AreAnimationsFinished()) {
    // Leaving cuts short whatever still runs (an entrance, say): every motion ends at its target.
    for (u32 i = 0; i < mTable.Size() && i < kMaxProperties; ++i)
      if (HasAnimator(i) && !IsBoundToGameData(i)) SetFloatProperty(i, GetFloatProperty(i), true);
    mPendingNext = qot::HashStringNS();
    mPendingFinish = qot::HashStringNS();
  }
  bool matched = false;
  qot::HashStringNS next, finish;
  // A track may fire an action whose listener reads the control: the vector is walked by index.
  for (u32 i = 0; i < mAnimations.size(); ++i) {
    const TPropertyAnimation track = mAnimations[i];
    if (track.mName != name) continue;
    matched = true;
    const float base = track.mRelative ? GetFloatProperty(track.mIndex) : 0.0f;
    SetFloatProperty(track.mIndex, track.mFrom + base, true);
    SetFloatProperty(track.mIndex, track.mTo + base, track.mParams);
    if (!track.mNextAnimation.IsEmpty()) next = track.mNextAnimation;
    if (!track.mFinishAction.IsEmpty()) finish = track.mFinishAction;
  }
  if (!matched) return;
  mPendingNext = next;
  mPendingFinish = finish;
}

// ---- per frame ----

void CControl::Update(u32 now) {
  bool moved = false;
  for (u32 i = 0; i < mAnimators.size(); ++i) moved = mAnimators[i].Step(s32(now & 0x7FFFFFFFu)) || moved;
  const bool fed = BindingsChanged();
  if (mRefresh || moved || fed || mChangeCount != mSeenChangeCount) {
    mRefresh = false;
    RefreshCanvas();
    mSeenChangeCount = mChangeCount;
  }
  if (!AreAnimationsFinished()) return;
  if (!mPendingNext.IsEmpty()) {
    const qot::HashStringNS next = mPendingNext;
    mPendingNext = qot::HashStringNS();
    PlayControlAnimation(next);
  }
  if (!mPendingFinish.IsEmpty()) {
    const qot::HashStringNS finish = mPendingFinish;
    mPendingFinish = qot::HashStringNS();
    FireAction(finish);
  }
}

void CControl::RefreshCanvas() {
  if (!mCanvas) return;
  float x, y, w, h;
  GetCurrentPosition(x, y);
  GetCurrentSize(w, h);
  // The layout publishes its whole tree once the frame's controls have drawn.
  mCanvas->SetArea(x, y, 0.0f, 0.0f, w, h);
  mCanvas->Clear();
  if (GetBoolProperty(kPropVisible)) Draw(*mCanvas);
}

// ---- game data ----

void CControl::ReadDatasources(const resLock& sources) {
  if (sources.GetType() != res::TYPE_DICT || !mData) return;
  for (u32 i = 0; i < sources.GetSize(); ++i) {
    const resLock name = sources.DictKey(i);
    const u32 kind = name.GetType();
    if (kind != res::TYPE_ID && kind != res::TYPE_STRING) continue;
    const u32 index = FindPropertyIndex(name.AsId(qot::HashStringNS()));
    const resLock description = sources.DictVal(i);
    if (index == kNoProperty || description.GetType() != res::TYPE_ARRAY) continue;
    // At most one query per property: a later entry (or a configuration) binds it again.
    CGameDataQuery* query = nullptr;
    for (u32 b = 0; b < mBindings.size() && !query; ++b)
      if (mBindings[b].mIndex == index) query = mBindings[b].mQuery;
    if (!query) {
      query = cfg::CreateObject<CGameDataQuery>(0);
      if (!query) continue;
      TBinding binding;
      binding.mIndex = index;
      binding.mQuery = query;
      if (!mBindings.push_back(binding)) {
        cfg::DestroyObject(0, query);
        continue;
      }
    }
    mData->BindParameter(query, description);
    ++mChangeCount;
  }
}

bool CControl::BindingsChanged() {
  bool changed = false;
  for (u32 i = 0; i < mBindings.size(); ++i) {
    TBinding& binding = mBindings[i];
    if (!binding.mQuery->IsBound()) continue;
    const u32 time = binding.mQuery->GetChangeTime();
    if (time == binding.mSeen) continue;
    binding.mSeen = time;
    changed = true;
  }
  return changed;
}

// ---- input ----

bool CControl::OnKeyDown(s32) { return false; }
bool CControl::OnKeyUp(s32) { return false; }
bool CControl::OnKeyPhase3(s32) { return false; }

bool CControl::OnTouchDown(s32 x, s32 y, const void*) {
  mTouchX = mTouchDownX = float(x);
  mTouchY = mTouchDownY = float(y);
  mPressed = true;
  mRefresh = true;
  return true;
}

bool CControl::OnTouchUp(s32, s32, const void*) {
  mPressed = false;
  mRefresh = true;
  return false;
}

bool CControl::OnTouchMove(s32 x, s32 y, const void*) {
  mTouchX = float(x);
  mTouchY = float(y);
  return true;
}

bool CControl::OnTouchOver(s32, s32, const void*) { return false; }

bool CControl::OnTap(s32, s32, const void*) { return false; }

// ---- listeners ----

void CControl::Notify(u32 kind, const qot::HashStringNS& name, const guiEventInfo& info) {
  if (mContext && mContext->mSystem) mContext->mSystem->NotifyListeners(kind, name, dtl::any(info));
}

void CControl::FireAction(const qot::HashStringNS& name) {
  guiEventInfo info;
  info.mControl = guiControl(this);
  Notify(0, name, info);
}

void CControl::OnLoaded(const resLock& entry) {
  guiEventInfo info;
  info.mRes = entry;
  info.mControl = guiControl(static_cast<const CControl*>(this));
  Notify(3, GetName(), info);
}

void CControl::OnDestroy() {
  guiEventInfo info;
  info.mControl = guiControl(static_cast<const CControl*>(this));
  Notify(4, GetName(), info);
}

// ---- loading ----

void CControl::LoadProperties(const resLock& entry) {
  if (entry.GetType() != res::TYPE_DICT) return;
  // A layout's values are the stored ones: a configuration read over a bound property must not write
  // the layout's constant into the game's data.
  mReadingLayout = true;
  for (u32 i = 0; i < mTable.Size(); ++i) {
    const resLock cell = entry.DictFind(mTable.GetName(i));
    if (cell.IsValid()) ReadValue(i, cell);
  }
  mReadingLayout = false;
  ReadAnimationSettings(entry.DictFind(keys::kAnimation));
  ReadDatasources(entry.DictFind(keys::kDatasources));
  ReadControlAnimations(entry.DictFind(keys::kControlAnimations));
  ReadOffscreen(entry.DictFind(keys::kOffscreen));
}

void CControl::ReadValue(u32 index, const resLock& cell) {
  const CPropType* type = mTable.GetType(index);
  const u32 kind = cell.GetType();
  if (CPropTypeBuilder<float>::Is(type)) {
    float value;
    if (ReadNumber(cell, value)) SetFloatProperty(index, value, true);
  } else if (CPropTypeBuilder<bool>::Is(type)) {
    // A cell that reads true with one default and false with the other holds no boolean.
    const bool value = cell.AsBool(false);
    if (value == cell.AsBool(true)) SetBoolProperty(index, value);
  } else if (CPropTypeBuilder<qot::HashStringNS>::Is(type)) {
    if (kind == res::TYPE_STRING || kind == res::TYPE_ID) SetHashStringProperty(index, cell.AsId(qot::HashStringNS()));
  } else if (CPropTypeBuilder<qot::HashStringCS>::Is(type)) {
    if (kind == res::TYPE_STRING || kind == res::TYPE_ID) SetStringProperty(index, qot::HashStringCS(cell.AsString("")));
  } else if (CPropTypeBuilder<GColor<float>>::Is(type)) {
    if (kind != res::TYPE_ARRAY || cell.GetSize() < 3) return;
    float c[4] = {0.0f, 0.0f, 0.0f, 255.0f};
    const u32 n = cell.GetSize() < 4 ? cell.GetSize() : 4;
    for (u32 i = 0; i < n; ++i)
      if (!ReadNumber(cell.Item(i), c[i])) return;
    SetColorProperty(index, GColor<float>(c[0] / 255.0f, c[1] / 255.0f, c[2] / 255.0f, c[3] / 255.0f));
  } else if (CPropTypeBuilder<resFileId>::Is(type)) {
    if (kind != res::TYPE_FILEID && kind != res::TYPE_ID) return;
    // A layout names files inside the resource tree only.
    const resFileId file = cell.AsFileId(resFileId());
    if (IsResourcePath(file)) SetResFileIdProperty(index, file);
  } else if (CPropTypeBuilder<guiSpriteProp>::Is(type)) {
    guiSpriteProp sprite;
    if (kind == res::TYPE_FILEID || kind == res::TYPE_ID) {
      sprite.mFile = cell.AsFileId(resFileId());
    } else if (kind == res::TYPE_ARRAY && cell.GetSize() >= 1) {
      const resLock file = cell.Item(0u);
      if (file.GetType() != res::TYPE_FILEID && file.GetType() != res::TYPE_ID) return;
      sprite.mFile = file.AsFileId(resFileId());
      const resLock rect = cell.Item(1u);
      if (rect.GetType() == res::TYPE_ARRAY && rect.GetSize() >= 4) {
        sprite.mHasRect = true;
        for (u32 i = 0; i < 4 && sprite.mHasRect; ++i) sprite.mHasRect = ReadNumber(rect.Item(i), sprite.mRect[i]);
        if (!sprite.mHasRect)
          for (float& r : sprite.mRect) r = 0.0f;
      }
    } else {
      return;
    }
    if (!IsResourcePath(sprite.mFile)) return;
    SetSpriteProperty(index, sprite);
  } else if (CPropTypeBuilder<CPropTable>::Is(type)) {
    if (kind != res::TYPE_DICT) return;
    CPropTable table;
    table.CreateBody();
    // The load's work is bounded by the resource's own size, whatever references it holds.
    if (CPropTable::LoadFromResWithin(table, cell, cell.res ? cell.res->GetApproxSize() : 0))
      SetPropTableProperty(index, table);
  }
}

void CControl::ReadAnimationSettings(const resLock& settings) {
  if (settings.GetType() != res::TYPE_DICT) return;
  for (u32 i = 0; i < settings.GetSize(); ++i) {
    const u32 index = FindPropertyIndex(settings.DictKey(i).AsId(qot::HashStringNS()));
    const resLock value = settings.DictVal(i);
    if (index == kNoProperty || !Read<float>(index) || value.GetType() != res::TYPE_ARRAY) continue;
    const ECurveType curve = CurveFromName(value.Item(0u).AsId(qot::HashStringNS()));
    SetAnimationMode(index, curve, curve == kCurveNone ? 0 : ReadMs(value.Item(1u), 0));
  }
}

bool CControl::ReadTrack(const qot::HashStringNS& animation, u32 index, const resLock& description,
                         TPropertyAnimation& out) {
  const float g = GetFloatProperty(index);
  out = TPropertyAnimation();
  out.mName = animation;
  out.mIndex = index;
  float number;
  if (ReadNumber(description, number)) {
    out.mFrom = g;
    out.mTo = number;
    return true;
  }
  if (description.GetType() != res::TYPE_DICT) return false;
  out.mFrom = g;
  out.mTo = g;
  ReadNumber(description.DictFind(keys::kFrom), out.mFrom);
  ReadNumber(description.DictFind(keys::kTo), out.mTo);
  const resLock relative = description.DictFind(keys::kRelative);
  const bool isX = index == kPropX || index == kPropY;
  out.mRelative = relative.AsBool(false) == relative.AsBool(true) ? relative.AsBool(false) : isX;
  if (out.mRelative) {
    out.mFrom -= g;
    out.mTo -= g;
  }
  out.mParams.mDelay = ReadMs(description.DictFind(keys::kDelay), 0);
  const resLock duration = description.DictFind(keys::kDuration);
  if (IsNumber(duration.GetType())) {
    out.mParams.mDuration = ReadMs(duration, 0);
    out.mParams.mFlags |= TAnimParams::kHasDuration;
  }
  const resLock curve = description.DictFind(keys::kCurve);
  if (curve.IsValid()) {
    out.mParams.mCurve = CurveFromName(curve.AsId(qot::HashStringNS()));
    out.mParams.mFlags |= TAnimParams::kHasCurve;
  }
  return std::isfinite(out.mFrom) && std::isfinite(out.mTo);
}

void CControl::ReadControlAnimations(const resLock& animations) {
  if (animations.GetType() != res::TYPE_DICT) return;
  for (u32 a = 0; a < animations.GetSize(); ++a) {
    const qot::HashStringNS name = animations.DictKey(a).AsId(qot::HashStringNS());
    const resLock tracks = animations.DictVal(a);
    if (name.IsEmpty() || tracks.GetType() != res::TYPE_DICT) continue;
    // "next_animation" and "on_finish" belong to the track read last for this animation.
    s32 last = -1;
    for (u32 t = 0; t < tracks.GetSize(); ++t) {
      const qot::HashStringNS key = tracks.DictKey(t).AsId(qot::HashStringNS());
      const resLock value = tracks.DictVal(t);
      if (key == keys::kNextAnimation || key == keys::kOnFinish) {
        if (last < 0) continue;
        const qot::HashStringNS action = value.AsId(qot::HashStringNS());
        if (key == keys::kNextAnimation) mAnimations[u32(last)].mNextAnimation = action;
        else mAnimations[u32(last)].mFinishAction = action;
        continue;
      }
      const u32 index = FindPropertyIndex(key);
      if (index == kNoProperty || !Read<float>(index)) continue;
      TPropertyAnimation track;
      if (!ReadTrack(name, index, value, track)) continue;
      mAnimations.push_back(track);
      last = s32(mAnimations.size()) - 1;
    }
  }
}

void CControl::ReadOffscreen(const resLock& offscreen) {
  if (offscreen.GetType() != res::TYPE_DICT) return;
  for (u32 t = 0; t < offscreen.GetSize(); ++t) {
    const u32 index = FindPropertyIndex(offscreen.DictKey(t).AsId(qot::HashStringNS()));
    if (index == kNoProperty || !Read<float>(index)) continue;
    TPropertyAnimation leave;
    if (!ReadTrack(keys::kOnLeave, index, offscreen.DictVal(t), leave)) continue;
    TPropertyAnimation enter = leave;
    enter.mName = keys::kOnEnter;
    enter.mFrom = leave.mTo;
    enter.mTo = leave.mFrom;
    mAnimations.push_back(leave);
    mAnimations.push_back(enter);
  }
}

}  // namespace qoz::gui
