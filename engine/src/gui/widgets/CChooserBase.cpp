#include "gui/widgets/CChooserBase.h"

#include <cmath>
#include <cstdio>

#include "gui/CCanvas.h"
#include "gui/CContext.h"
#include "gui/CGuiSystem.h"
#include "gui/CText.h"
#include "qot/mem/CreateObjects.h"
#include "sal/clock.h"
#include "sal/native_pickers.h"

namespace qoz::gui {

namespace {

using NS = qot::HashStringNS;

CFontManager* FontsOf(const CControl& control) {
  CContext* context = control.GetContext();
  return context && context->mSystem ? context->mSystem->GetFontManager() : nullptr;
}

// A float from data as a whole number; values out of range (or not numbers) give the fallback.
s32 Whole(float value, s32 fallback) {
  return value > -2147483648.0f && value < 2147483647.0f ? s32(value) : fallback;
}

gfxGuiSpriteDesc RenderText(const CControl& control, const char* text, s32 slot) {
  float w = 0, h = 0;
  control.GetSize(w, h);
  CTextRenderer renderer;
  renderer.SetStyle(FontsOf(control), slot, GColor<float>(1, 1, 1, 1), GColor<float>(0, 0, 0, 1));
  const s32 box = w < float(CTextRenderer::kMaxSide) ? Whole(w, 0) : CTextRenderer::kMaxSide;
  if (!text || !*text || !renderer.LayOut(text, box, Whole(h, 0), 0, 0)) return gfxGuiSpriteDesc();
  return renderer.MakeSprite();
}

}  // namespace

// ---- CSimpleListProvider ----

const char* CSimpleListProvider::GetString(const CGameDataQuery& query) {
  if (query.mKind < 0 || u32(query.mKind) >= mOptions.size()) return "";
  return mOptions[u32(query.mKind)].mText.c_str();
}

void CSimpleListProvider::Fill(const resLock& options, CGameDataManager* data) {
  mOptions.clear();
  if (options.GetType() != res::TYPE_ARRAY || options.GetElemSize() != 0) return;
  auto* translate = data ? dynamic_cast<CTranslate*>(data->FindProvider(NS("translate"))) : nullptr;
  mOptions.reserve(options.GetSize());
  for (u32 i = 0; i < options.GetSize(); ++i) {
    const resLock cell = options.Item(i);
    TListOption option;
    if (cell.GetType() == res::TYPE_ID) {
      option.mId = cell.GetId();
      option.mText = translate ? translate->Translate(option.mId) : option.mId.c_str();
    } else if (cell.GetType() == res::TYPE_STRING) {
      const char* text = cell.GetString();
      option.mText = text ? text : "";
    } else {
      continue;
    }
    mOptions.push_back(option);
  }
}

// ---- CChooserBase ----

CChooserBase::~CChooserBase() {
  ReleaseOptions();
  if (mOwned) cfg::DestroyObject(0, mOwned);
}

void CChooserBase::RegisterChooserProperties() {
  RegisterBaseProperties();
  RegisterProperty(kSelectedOption, NS("selectedoption"), 0.5f, true, kCurveBezier, 250);
  RegisterProperty(kOnSelect, NS("onselect"), NS("OptionClicked"), false, kCurveBezier, 1000);
  RegisterProperty(kFont, NS("font"), 0.0f, false, kCurveBezier, 1000);
  RegisterProperty(kCycling, NS("cycling"), false, false, kCurveBezier, 1000);
  RegisterProperty(kOptionWidth, NS("optionwidth"), 0.0f, false, kCurveBezier, 1000);
  RegisterProperty(kSingleClick, NS("singleclick"), true, false, kCurveBezier, 1000);
  RegisterProperty(kVertical, NS("vertical"), false, false, kCurveBezier, 1000);
  RegisterProperty(kOptionHeight, NS("optionheight"), 0.0f, false, kCurveBezier, 1000);
  RegisterProperty(kProvider, NS("provider"), NS(""), false, kCurveBezier, 1000);
  RegisterProperty(kQuery, NS("query"), NS("options"), false, kCurveBezier, 1000);
  RegisterProperty(kCount, NS("count"), 0.0f, false, kCurveBezier, 1000);
}

void CChooserBase::RegisterProperties() { RegisterChooserProperties(); }

void CChooserBase::OnPropertiesRegistered() { SetBoolProperty(kPropFocusable, true); }

void CChooserBase::Init(const resLock& entry, CContext* context, CGameDataManager* data) {
  CControl::Init(entry, context, data);
  mData = data;
  mDownAxis = mLastAxis = 0.0f;
  const NS name = GetHashStringProperty(kProvider);
  if (!name.IsEmpty()) {
    mNamed = data ? data->FindProvider(name) : nullptr;
  } else {
    mOwned = cfg::CreateObject<CSimpleListProvider>(0);
    if (mOwned) {
      mOwned->Fill(entry.DictFind("options"), data);
      SetFloatProperty(kCount, float(mOwned->GetOptions().size()), true);
    }
  }
  SetFloatProperty(kSelectedOption, std::floor(GetFloatProperty(kSelectedOption)) + 0.5f, true);
  BuildOptions();
}

IGameDataProvider* CChooserBase::GetProvider() const {
  if (mOwned) return mOwned;
  // A provider that left the registry since the load is not asked again.
  return mNamed && mData && mData->IsRegistered(mNamed) ? mNamed : nullptr;
}

void CChooserBase::BuildOptions() {
  ReleaseOptions();
  IGameDataProvider* provider = GetProvider();
  if (!provider) return;
  const float count = GetFloatProperty(kCount);
  const u32 n = count >= float(kMaxOptions) ? kMaxOptions : count >= 1.0f ? u32(count) : 0;
  mOptions.reserve(n);
  for (u32 i = 0; i < n; ++i) {
    auto* option = cfg::CreateObject<TChooserOption>(0);
    if (!option) break;
    option->mQuery.mKey = GetHashStringProperty(kQuery);
    option->mQuery.mKind = s32(i);
    mOptions.push_back(option);
    Render(*option, provider);
  }
}

void CChooserBase::ReleaseOptions() {
  IGameDataProvider* provider = GetProvider();
  for (u32 i = 0; i < mOptions.size(); ++i) {
    TChooserOption* option = mOptions[i];
    // The query is pointed at the provider only while it is asked, so it never outlives it.
    if (provider) {
      option->mQuery.mProvider = provider;
      provider->UnbindQuery(&option->mQuery);
      option->mQuery.mProvider = nullptr;
    }
    cfg::DestroyObject(0, option);
  }
  mOptions.clear();
}

void CChooserBase::Render(TChooserOption& option, IGameDataProvider* provider) {
  option.mQuery.mProvider = provider;
  option.mChangeTime = provider->GetChangeTime(&option.mQuery);
  const char* text = provider->GetString(option.mQuery);
  option.mQuery.mProvider = nullptr;
  option.mImage = RenderText(*this, text, Whole(GetFloatProperty(kFont), 0));
}

u32 CChooserBase::GetOptionCount() const { return GetProvider() ? mOptions.size() : 0; }

const char* CChooserBase::GetOptionText(u32 index) {
  IGameDataProvider* provider = GetProvider();
  if (!provider || index >= mOptions.size()) return "";
  CGameDataQuery& query = mOptions[index]->mQuery;
  query.mProvider = provider;
  const char* text = provider->GetString(query);
  query.mProvider = nullptr;
  return text ? text : "";
}

gfxGuiSpriteDesc CChooserBase::GetOptionTexture(u32 index) {
  IGameDataProvider* provider = GetProvider();
  if (!provider || index >= mOptions.size()) return gfxGuiSpriteDesc();
  TChooserOption& option = *mOptions[index];
  option.mQuery.mProvider = provider;
  const u32 now = provider->GetChangeTime(&option.mQuery);
  option.mQuery.mProvider = nullptr;
  if (now != option.mChangeTime) Render(option, provider);
  return option.mImage;
}

void CChooserBase::Draw(CCanvas& canvas) { canvas.Clear(); }

float CChooserBase::ControlSpan() const {
  float w = 0, h = 0;
  GetCurrentSize(w, h);
  return GetBoolProperty(kVertical) ? h : w;
}

float CChooserBase::OptionSize() const {
  const float s = GetCurrentFloatProperty(GetBoolProperty(kVertical) ? kOptionHeight : kOptionWidth);
  return s != 0.0f ? s : ControlSpan();
}

bool CChooserBase::OnTouchDown(s32 x, s32 y, const void* touch) {
  CControl::OnTouchDown(x, y, touch);
  const float a = Axis(x, y), s = OptionSize();
  mMoved = false;
  mTravelled = 0.0f;
  mDownSelection = GetFloatProperty(kSelectedOption);
  mDownAxis = mLastAxis = a;
  mGrab = s != 0.0f ? (a - s * 0.5f) / s + GetCurrentFloatProperty(kSelectedOption)
                    : GetCurrentFloatProperty(kSelectedOption);
  return true;
}

bool CChooserBase::OnTouchMove(s32 x, s32 y, const void* touch) {
  CControl::OnTouchMove(x, y, touch);
  const float a = Axis(x, y), s = OptionSize();
  mMoved = true;
  mTravelled += std::fabs(a - mLastAxis);
  mLastAxis = a;
  if (s == 0.0f) return true;
  float selection = mGrab - (a - s * 0.5f) / s;
  if (!GetBoolProperty(kCycling)) {
    const float count = float(GetOptionCount());
    if (selection < 0.25f) selection = 0.25f;
    if (selection >= count - 0.25f) selection = count - 0.25f;
  }
  SetFloatProperty(kSelectedOption, selection, false);
  SetCurrentFloatProperty(kSelectedOption, selection);
  return true;
}

bool CChooserBase::OnTouchUp(s32 x, s32 y, const void* touch) {
  CControl::OnTouchUp(x, y, touch);
  if (!mMoved) Select();
  const bool cycling = GetBoolProperty(kCycling);
  const float count = float(GetOptionCount());
  float c = GetCurrentFloatProperty(kSelectedOption);
  if (!cycling) {
    if (c >= count) c = count - 1.0f;
    if (c < 0.0f) c = 0.0f;
  }
  float g = std::floor(c) + 0.5f;
  const float a = Axis(x, y);
  if (g == mDownSelection) {
    if (a > mDownAxis + kSwipeDistance && (cycling || g > 0.5f)) g -= 1.0f;
    else if (a < mDownAxis - kSwipeDistance && (cycling || g < count - 1.5f)) g += 1.0f;
  }
  const float before = GetFloatProperty(kSelectedOption);
  SetFloatProperty(kSelectedOption, g, false);
  if (g != before) Select();
  if (GetBoolProperty(kSingleClick) && mTravelled < kTapDistance) {
    const float s = GetCurrentFloatProperty(GetBoolProperty(kVertical) ? kOptionHeight : kOptionWidth);
    const float third = (s != 0.0f ? s : ControlSpan()) / 3.0f;
    const float centre = ControlSpan() * 0.5f;
    float step = 0.0f;
    if (a < centre - third && g > 0.5f) step = -1.0f;
    else if (a > centre + third && g < count - 0.5f) step = 1.0f;
    if (step != 0.0f) {
      SetFloatProperty(kSelectedOption, g + step, false);
      Select();
    }
  }
  return true;
}

bool CChooserBase::OnKeyDown(s32 code) {
  const bool vertical = GetBoolProperty(kVertical);
  float step = 0.0f;
  if (code == (vertical ? kKeyUp : kKeyLeft) || code == kKeyShoulderLeft) step = -1.0f;
  else if (code == (vertical ? kKeyDown : kKeyRight) || code == kKeyShoulderRight) step = 1.0f;
  else return false;
  const float count = float(GetOptionCount());
  if (count <= 0.0f) return false;
  const float g = std::floor(GetFloatProperty(kSelectedOption)) + 0.5f;
  float to = g + step;
  if (!GetBoolProperty(kCycling)) {
    if (to < 0.0f || to > count) return true;
  } else if (to < 0.0f) {
    to += count;
  } else if (to > count) {
    to -= count;
  }
  SetFloatProperty(kSelectedOption, to, false);
  Select();
  return true;
}

void CChooserBase::Select() {
  const NS action = GetHashStringProperty(kOnSelect);
  if (!action.IsEmpty()) FireAction(action);
}

void CChooserBase::CollectActions(dtl::vector<NS>& names) {
  if (!GetHashStringProperty(kOnSelect).IsEmpty()) names.push_back(NS("OptionClicked"));
}

void CChooserBase::CollectActionProperties(dtl::vector<s32>& indices) { indices.push_back(kOnSelect); }

// ---- drawing a strip ----

void LayOutChooserStrip(const CChooserBase& chooser, dtl::vector<TStripItem>& items) {
  items.clear();
  const s32 N = s32(chooser.GetOptionCount());
  if (N == 0) return;
  float W = 0, H = 0;
  chooser.GetCurrentSize(W, H);
  const float S = chooser.GetCurrentFloatProperty(CChooserBase::kSelectedOption);
  const bool vertical = chooser.GetBoolProperty(CChooserBase::kVertical);
  const bool cycling = chooser.GetBoolProperty(CChooserBase::kCycling);
  const float span = vertical ? H : W;
  float item = chooser.GetCurrentFloatProperty(vertical ? CChooserBase::kOptionHeight : CChooserBase::kOptionWidth);
  if (item <= 0.0f) item = span;
  if (!(item > 0.0f) || !std::isfinite(S)) return;
  const auto wrap = [N](double i) { return s32(std::fmod(std::fmod(i, double(N)) + double(N), double(N))); };
  const double first = std::floor(double(S));
  const s32 sel = cycling ? wrap(first) : (first > -1e9 && first < 1e9 ? s32(first) : -1);
  // Tiny options on a huge strip draw only what a strip of 4096 options' room can show.
  const float half = span / item * 0.5f;
  const s32 n = half < 4096.0f ? s32(half) : 4096;
  const double start = std::floor(double(S) - double(n + 1));
  s32 i = cycling ? wrap(start) : (start > -1e9 && start < 1e9 ? s32(start) : -1);
  float pos = span * 0.5f - item * (S - std::floor(S)) - item * float(n + 1);
  for (s32 guard = 0; pos < span && guard < 2 * n + 4; ++guard) {
    const float c = pos + item * 0.5f;
    float fade = 1.0f - std::fabs(span * 0.5f - c) / span;
    fade = fade < 0.0f ? 0.0f : fade > 1.0f ? 1.0f : fade;
    if (i >= 0 && i < N) {
      TStripItem placed;
      placed.mIndex = u32(i);
      placed.mCentre = c;
      placed.mFade = fade;
      placed.mSelected = i == sel;
      items.push_back(placed);
    }
    pos += item;
    ++i;
    if (cycling && i == N) i = 0;
  }
}

void DrawChooserStrip(CChooserBase& chooser, CCanvas& canvas, const TStripStyle& style) {
  canvas.Clear();
  dtl::vector<TStripItem> items;
  LayOutChooserStrip(chooser, items);
  float W = 0, H = 0;
  chooser.GetCurrentSize(W, H);
  const bool vertical = chooser.GetBoolProperty(CChooserBase::kVertical);
  const float alpha = chooser.GetCurrentFloatProperty(CControl::kPropAlpha);
  canvas.SetMode(1);
  for (u32 k = 0; k < items.size(); ++k) {
    const TStripItem& placed = items[k];
    const gfxGuiSpriteDesc image = chooser.GetOptionTexture(placed.mIndex);
    if (image.mTexture.IsEmpty()) continue;
    const float tw = image.mWidth, th = image.mHeight, c = placed.mCentre;
    const float x = vertical ? (W - tw) * 0.5f : c - tw * 0.5f;
    const float y = vertical ? c : (H - th) * 0.5f;
    GColor<float> colour = placed.mSelected ? style.mSelected : style.mText;
    colour.a *= placed.mFade * alpha;
    canvas.DrawSpriteRect(std::floor(x), std::floor(y), image, tw, th, colour, 0.0f);
  }
  canvas.SetMode(0);
}

// ---- CNativeChoosePicker ----

CControl* CNativeChoosePicker::Make() { return cfg::CreateObject<CNativeChoosePicker>(0); }

CNativeChoosePicker::~CNativeChoosePicker() {
  if (mPicker)
    if (sal::INativePickers* pickers = sal::GetNativePickers()) pickers->ReleasePicker(mPicker);
}

void CNativeChoosePicker::Init(const resLock& entry, CContext* context, CGameDataManager* data) {
  CChooserBase::Init(entry, context, data);
  sal::INativePickers* pickers = sal::GetNativePickers();
  if (!pickers) return;
  float x = 0, y = 0, w = 0, h = 0;
  GetPosition(x, y);
  GetSize(w, h);
  mPicker = pickers->CreatePicker(x, y, w, h);
  if (!mPicker) return;
  for (u32 i = 0; i < GetOptionCount(); ++i) pickers->AddPickerRow(mPicker, GetOptionText(i));
  pickers->SetPickerRow(mPicker, Whole(std::floor(GetFloatProperty(kSelectedOption)), 0));
}

void CNativeChoosePicker::Draw(CCanvas& canvas) {
  if (mPicker || CNativeStandIn::IsHidden()) {
    canvas.Clear();
    return;
  }
  DrawChooserStrip(*this, canvas, TStripStyle());
}

void CNativeChoosePicker::Tick() {
  if (!mPicker && mStandIn.Changed()) Invalidate();
}

bool CNativeChoosePicker::OnTouchDown(s32 x, s32 y, const void* touch) {
  // The platform's own picker takes its touches itself.
  return mPicker || CNativeStandIn::IsHidden() ? false : CChooserBase::OnTouchDown(x, y, touch);
}

void CNativeChoosePicker::OnDestroy() {
  if (mPicker) {
    if (sal::INativePickers* pickers = sal::GetNativePickers()) {
      SetFloatProperty(kSelectedOption, float(pickers->GetPickerRow(mPicker)), false);
      pickers->ReleasePicker(mPicker);
    }
    mPicker = 0;
  } else {
    // The row a wheel would give: one of the options, though a cycling strip's position runs past
    // both ends (and a layout's may lie past the last).
    double row = std::floor(double(GetFloatProperty(kSelectedOption)));
    const double n = double(GetOptionCount());
    if (n > 0.0)
      row = GetBoolProperty(kCycling) ? std::fmod(std::fmod(row, n) + n, n) : row < 0.0 ? 0.0 : row >= n ? n - 1.0 : row;
    SetFloatProperty(kSelectedOption, float(row), false);
  }
  CChooserBase::OnDestroy();
}

// ---- CNativeDatePicker ----

namespace {

s32 DaysIn(s32 month, s32 year) {
  static const s32 kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month == 2 && ((year % 4 == 0 && year % 100 != 0) || year % 400 == 0)) return 29;
  return month >= 1 && month <= 12 ? kDays[month - 1] : 31;
}

}  // namespace

CControl* CNativeDatePicker::Make() { return cfg::CreateObject<CNativeDatePicker>(0); }

CNativeDatePicker::~CNativeDatePicker() { Release(); }

void CNativeDatePicker::Release() {
  if (mPicker)
    if (sal::INativePickers* pickers = sal::GetNativePickers()) pickers->ReleaseDatePicker(mPicker);
  mPicker = 0;
}

void CNativeDatePicker::RegisterProperties() {
  RegisterBaseProperties();
  RegisterProperty(kSelectedDay, NS("selectedday"), 0.0f, false, kCurveBezier, 1000);
  RegisterProperty(kSelectedMonth, NS("selectedmonth"), 0.0f, false, kCurveBezier, 1000);
  RegisterProperty(kSelectedYear, NS("selectedyear"), 0.0f, false, kCurveBezier, 1000);
  RegisterProperty(kMinYear, NS("minyear"), 0.0f, false, kCurveBezier, 1000);
  RegisterProperty(kMaxYear, NS("maxyear"), 0.0f, false, kCurveBezier, 1000);
}

void CNativeDatePicker::Clamp() {
  const s32 lo = Whole(GetFloatProperty(kMinYear), 0), hi = Whole(GetFloatProperty(kMaxYear), 0);
  if (lo > 0 && hi > 0) mYear = mYear < lo ? lo : mYear > hi ? hi : mYear;
  mYear = mYear < 1 ? 1 : mYear > 9999 ? 9999 : mYear;
  mMonth = mMonth < 1 ? 1 : mMonth > 12 ? 12 : mMonth;
  const s32 days = DaysIn(mMonth, mYear);
  mDay = mDay < 1 ? 1 : mDay > days ? days : mDay;
}

void CNativeDatePicker::Init(const resLock& entry, CContext* context, CGameDataManager* data) {
  CControl::Init(entry, context, data);
  SetBoolProperty(kPropFocusable, true);
  const s32 day = Whole(GetFloatProperty(kSelectedDay), 0), month = Whole(GetFloatProperty(kSelectedMonth), 0),
            year = Whole(GetFloatProperty(kSelectedYear), 0);
  const s32 lo = Whole(GetFloatProperty(kMinYear), 0), hi = Whole(GetFloatProperty(kMaxYear), 0);
  if (sal::INativePickers* pickers = sal::GetNativePickers()) {
    float x = 0, y = 0, w = 0, h = 0;
    GetPosition(x, y);
    GetSize(w, h);
    mPicker = pickers->CreateDatePicker(x, y, w, h);
    if (!mPicker) return;
    if (day > 0 && month > 0) pickers->SetDate(mPicker, day, month, year);
    if (lo > 0 && hi > 0) pickers->SetYearRange(mPicker, lo, hi);
    return;
  }
  // The drawn picker starts on the given date, else on today's.
  if (day > 0 && month > 0) {
    mDay = day, mMonth = month, mYear = year;
  } else {
    const sal::TDateTime now = sal::GetUtcDateTime();
    mDay = s32(now.Day()), mMonth = s32(now.Month()), mYear = s32(now.Year());
  }
  Clamp();
}

void CNativeDatePicker::Tick() {
  if (!mPicker && mStandIn.Changed()) Invalidate();
  s32 day = mDay, month = mMonth, year = mYear;
  if (mPicker) {
    sal::INativePickers* pickers = sal::GetNativePickers();
    if (!pickers) return;
    pickers->GetDate(mPicker, day, month, year);
  }
  SetFloatProperty(kSelectedDay, float(day), false);
  SetFloatProperty(kSelectedMonth, float(month), false);
  SetFloatProperty(kSelectedYear, float(year), false);
}

bool CNativeDatePicker::OnTouchDown(s32 x, s32 y, const void* touch) {
  // Hidden, the drawn picker lets the touch go on to what lies below, as a hidden native view does.
  return mPicker || !CNativeStandIn::IsHidden() ? CControl::OnTouchDown(x, y, touch) : false;
}

bool CNativeDatePicker::OnTap(s32 x, s32 y, const void*) {
  if (mPicker || CNativeStandIn::IsHidden()) return false;
  float w = 0, h = 0;
  GetCurrentSize(w, h);
  if (w <= 0.0f || h <= 0.0f) return false;
  const s32 column = float(x) < w / 3.0f ? 0 : float(x) < w * 2.0f / 3.0f ? 1 : 2;
  const s32 step = float(y) < h * 0.5f ? 1 : -1;
  // Days and months turn round like a wheel; years stop at the range's ends.
  if (column == 0) {
    mDay += step;
    mDay = mDay < 1 ? DaysIn(mMonth, mYear) : mDay > DaysIn(mMonth, mYear) ? 1 : mDay;
  } else if (column == 1) {
    mMonth += step;
    mMonth = mMonth < 1 ? 12 : mMonth > 12 ? 1 : mMonth;
  } else {
    mYear += step;
  }
  Clamp();
  Invalidate();
  return true;
}

void CNativeDatePicker::Draw(CCanvas& canvas) {
  canvas.Clear();
  if (mPicker || CNativeStandIn::IsHidden()) return;
  float w = 0, h = 0;
  GetCurrentSize(w, h);
  const s32 values[3] = {mDay, mMonth, mYear};
  const float alpha = GetCurrentFloatProperty(kPropAlpha);
  for (u32 i = 0; i < 3; ++i) {
    if (mImages[i].mTexture.IsEmpty() || mShown[i] != values[i]) {
      char text[16];
      std::snprintf(text, sizeof text, "%d", values[i]);
      mImages[i] = RenderText(*this, text, 0);
      mShown[i] = values[i];
    }
    const float cx = w * (float(i) + 0.5f) / 3.0f;
    canvas.DrawRect(w * float(i) / 3.0f + 1.0f, 0.0f, w / 3.0f - 2.0f, h, GColor<float>(0.15f, 0.15f, 0.15f, alpha));
    if (mImages[i].mTexture.IsEmpty()) continue;
    canvas.SetMode(1);
    canvas.DrawSpriteAt(std::floor(cx - mImages[i].mWidth * 0.5f), std::floor((h - mImages[i].mHeight) * 0.5f),
                        mImages[i], GColor<float>(1, 1, 1, alpha), 0.0f);
    canvas.SetMode(0);
  }
}

void CNativeDatePicker::OnDestroy() {
  Release();
  CControl::OnDestroy();
}

}  // namespace qoz::gui
