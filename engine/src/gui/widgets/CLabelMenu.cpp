#include "gui/widgets/CLabelMenu.h"

#include <cmath>
#include <cstdio>

#include "gui/CCanvas.h"
#include "gui/CContext.h"
#include "gui/CFont.h"
#include "gui/CGuiSystem.h"
#include "gui/CText.h"
#include "gui/GuiStyle.h"
#include "gut/GuiServices.h"
#include "res/CEditResRef.h"
#include "res/EditRes.h"
#include "qot/mem/CreateObjects.h"

namespace qoz::gui {

namespace {
using NS = qot::HashStringNS;
}

// ---- CMenuBase ----

void CMenuBase::RegisterMenuProperties() {
  RegisterBaseProperties();
  RegisterProperty(kSelectedOption, NS("selectedoption"), 0.0f, true, kCurveBezier, 100);
  RegisterProperty(kOnSelect, NS("onselect"), NS(""), false, kCurveBezier, 1000);
  RegisterProperty(kHorizontal, NS("horizontal"), false, false, kCurveBezier, 1000);
  RegisterProperty(kSeparation, NS("separation"), 0.0f, false, kCurveBezier, 1000);
}

void CMenuBase::Init(const resLock& entry, CContext* context, CGameDataManager* data) {
  CControl::Init(entry, context, data);
  SetBoolProperty(kPropFocusable, true);
  const resLock options = entry.DictFind("options");
  if (options.IsValid()) mOptions = options;
  ClearOptions();
  if (options.GetType() == res::TYPE_ARRAY && options.GetElemSize() == 0) {
    mCount = options.GetSize() < kMaxOptions ? options.GetSize() : kMaxOptions;
    for (u32 i = 0; i < mCount; ++i) AddOption(i, options.Item(i));
  } else {
    mCount = 0;
  }
  OptionsLoaded();
}

void CMenuBase::GetItemPosition(u32 index, float& x, float& y) const {
  x = y = 0.0f;
  const bool row = GetBoolProperty(kHorizontal);
  const float gap = GetCurrentFloatProperty(kSeparation);
  for (u32 i = 0; i < index && i < GetOptionCount(); ++i) {
    float w = 0, h = 0;
    GetItemSize(i, w, h);
    if (row) x += w + gap;
    else y += h + gap;
  }
}

namespace {
// A selection as an item index; values no index can hold give item 0.
u32 ItemIndex(float selection) { return selection >= 0.0f && selection < 4294967296.0f ? u32(selection) : 0; }
}  // namespace

u32 CMenuBase::GetSelectedIndex() const { return ItemIndex(GetCurrentFloatProperty(kSelectedOption)); }

void CMenuBase::Draw(CCanvas& canvas) {
  canvas.Clear();
  // The tapped item's action goes out once the items are drawn: its listener may clear the canvas
  // this draw writes into (a menu that leaves its screen unloads its layout).
  NS action;
  if (mActivated) {
    mActivated = false;
    action = GetOptionAction(ItemIndex(GetFloatProperty(kSelectedOption)));
  }
  const u32 selected = GetSelectedIndex();
  const bool row = GetBoolProperty(kHorizontal);
  const float gap = GetCurrentFloatProperty(kSeparation);
  float x = 0.0f, y = 0.0f;
  for (u32 i = 0; i < GetOptionCount(); ++i) {
    float w = 0, h = 0;
    GetItemSize(i, w, h);
    canvas.PushClipRelative(x, y, 0.0f, 0.0f, w, h);
    DrawItem(i, i == selected, canvas);
    canvas.PopClip();
    if (row) x += w + gap;
    else y += h + gap;
  }
  if (!action.IsEmpty()) FireAction(action);
}

bool CMenuBase::OnTap(s32 px, s32 py, const void*) {
  const bool row = GetBoolProperty(kHorizontal);
  const float half = GetCurrentFloatProperty(kSeparation) * 0.5f;
  const float tx = float(px), ty = float(py);
  float x = 0.0f, y = 0.0f;
  for (u32 i = 0; i < GetOptionCount(); ++i) {
    float w = 0, h = 0;
    GetItemSize(i, w, h);
    const float left = row ? x - half : x, right = row ? x + w + half : x + w;
    const float top = row ? y : y - half, bottom = row ? y + h : y + h + half;
    if (tx >= left && tx < right && ty >= top && ty < bottom) {
      SetFloatProperty(kSelectedOption, float(i), true);
      mActivated = true;
      Invalidate();
    }
    if (row) x += w + half * 2.0f;
    else y += h + half * 2.0f;
  }
  return mActivated;
}

bool CMenuBase::OnKeyDown(s32 code) {
  const bool row = GetBoolProperty(kHorizontal);
  const u32 index = GetSelectedIndex(), count = GetOptionCount();
  const s32 back = row ? kKeyLeft : kKeyUp, on = row ? kKeyRight : kKeyDown;
  if ((code == back && index > 0) || (code == on && index + 1 < count)) return true;
  return CControl::OnKeyDown(code);
}

bool CMenuBase::Step(s32 direction) {
  const u32 index = GetSelectedIndex(), count = GetOptionCount();
  if (direction < 0 ? index == 0 : index + 1 >= count) return false;
  SetFloatProperty(kSelectedOption, float(direction < 0 ? index - 1 : index + 1), false);
  return true;
}

bool CMenuBase::OnKeyUp(s32 code) {
  const bool row = GetBoolProperty(kHorizontal);
  if (code == (row ? kKeyLeft : kKeyUp) && Step(-1)) return true;
  if (code == (row ? kKeyRight : kKeyDown) && Step(1)) return true;
  if (code == kKeyConfirm || code == kKeyConfirm2) {
    const NS action = GetOptionAction(GetSelectedIndex());
    if (!action.IsEmpty()) FireAction(action);
  }
  return CControl::OnKeyUp(code);
}

NS CMenuBase::GetOptionAction(u32) const { return GetHashStringProperty(kOnSelect); }

void CMenuBase::CollectActions(dtl::vector<NS>& names) {
  const NS action = GetOptionAction(GetSelectedIndex());
  if (!action.IsEmpty()) names.push_back(action);
}

void CMenuBase::CollectActionProperties(dtl::vector<s32>& indices) { indices.push_back(kOnSelect); }

// ---- CLabelMenu ----

CControl* CLabelMenu::Make() { return cfg::CreateObject<CLabelMenu>(0); }

void CLabelMenu::RegisterProperties() {
  RegisterMenuProperties();
  RegisterProperty(kFont, NS("font"), 0.0f, false, kCurveBezier, 1000);
  RegisterProperty(kAlign, NS("align"), NS("left"), false, kCurveBezier, 1000);
  RegisterProperty(kVAlign, NS("valign"), NS("top"), false, kCurveBezier, 1000);
  RegisterProperty(kEffect, NS("effect"), NS("none"), false, kCurveBezier, 1000);
  RegisterProperty(kTextColor, NS("textcolor"), GColor<float>(0, 0, 0, 1), false, kCurveBezier, 1000);
  RegisterProperty(kSelectedTextColor, NS("selectedtextcolor"), GColor<float>(1, 0, 0, 1), false, kCurveBezier, 1000);
  RegisterProperty(kUppercase, NS("uppercase"), false, false, kCurveBezier, 1000);
  RegisterProperty(kOffsetX, NS("offset_x"), 0.0f, false, kCurveBezier, 1000);
  RegisterProperty(kOffsetY, NS("offset_y"), 0.0f, false, kCurveBezier, 1000);
}

CTranslate* CLabelMenu::Translator() const {
  return mData ? dynamic_cast<CTranslate*>(mData->FindProvider(NS("translate"))) : nullptr;
}

void CLabelMenu::Init(const resLock& entry, CContext* context, CGameDataManager* data) {
  mData = data;
  CMenuBase::Init(entry, context, data);
  Rebuild();
}

void CLabelMenu::ClearOptions() {
  mItems.clear();
  mLargestLine = 0;
}

void CLabelMenu::AddOption(u32, const resLock& value) {
  if (mItems.empty()) mItems.reserve(GetOptionCount());
  const bool pair = value.GetType() == res::TYPE_ARRAY && value.GetElemSize() == 0;
  const resLock cell = pair ? value.Item(0u) : value;
  COption option;
  if (pair) option.mAction = NS(ReadText(value.Item(1u), ""));
  CTranslate* t = Translator();
  if (cell.GetType() == res::TYPE_ID) {
    option.mKey = cell.GetId();
    option.mFromId = true;
    option.mText = t ? t->Translate(option.mKey) : option.mKey.c_str();
  } else if (cell.GetType() == res::TYPE_STRING) {
    const char* text = cell.GetString();
    option.mText = text ? text : "";
    option.mSource = option.mText;
    if (t) {
      option.mKey = NS(option.mText.c_str());
      const char* translated = t->Find(option.mKey);
      if (translated && *translated) option.mText = translated;
    }
  } else if (cell.GetType() == res::TYPE_INT || cell.GetType() == res::TYPE_UINT || cell.GetType() == res::TYPE_FLOAT) {
    // Saved back as the text it reads as.
    char text[32];
    if (cell.GetType() == res::TYPE_INT) std::snprintf(text, sizeof text, "%d", cell.GetInt());
    else if (cell.GetType() == res::TYPE_UINT) std::snprintf(text, sizeof text, "%u", cell.GetUInt());
    else std::snprintf(text, sizeof text, "%g", double(cell.GetFloat()));
    option.mText = text;
    option.mSource = option.mText;
  }
  mItems.push_back(option);
}

void CLabelMenu::OptionsLoaded() {}

void CLabelMenu::SaveOptions(res::CEditResRef& entry) const {
  res::EditRes* tree = entry.GetRes();
  if (!tree) return;
  res::CEditResRef options = tree->NewCell(res::TYPE_ARRAY);
  for (u32 i = 0; i < mItems.size(); ++i) {
    const COption& option = mItems[i];
    res::CEditResRef pair = tree->NewCell(res::TYPE_ARRAY);
    // Written as the translation key alone, a string would come back as an id (its case folded) and
    // an option read without a language would come back without text.
    if (option.mFromId) pair.Add(option.mKey);
    else pair.Add(res::StrData(option.mSource.c_str()));
    pair.Add(option.mAction);
    options.AddCell(pair);
  }
  entry.AddPairCell(NS("options"), options);
}

NS CLabelMenu::GetOptionAction(u32 index) const {
  if (index < mItems.size() && !mItems[index].mAction.IsEmpty()) return mItems[index].mAction;
  return CMenuBase::GetOptionAction(index);
}

void CLabelMenu::GetItemSize(u32, float& width, float& height) const {
  float w = 0, h = 0;
  GetSize(w, h);
  height = float(mLargestLine);
  width = GetBoolProperty(kHorizontal) ? (mItems.empty() ? w : w / float(mItems.size())) : w;
}

void CLabelMenu::RenderOption(COption& option, float boxWidth, float boxHeight) {
  CContext* context = GetContext();
  CFontManager* fonts = context && context->mSystem ? context->mSystem->GetFontManager() : nullptr;
  const float f = GetFloatProperty(kFont);
  const s32 slot = f > -2147483648.0f && f < 2147483647.0f ? s32(f) : 0;
  const s32 effect = ParseTextEffect(GetHashStringProperty(kEffect));
  const TFontRef font = fonts ? fonts->GetFont(slot) : TFontRef();
  const s32 lineHeight = font ? font->GetHeight() : 0;
  if (boxHeight <= 0.0f) boxHeight = float(lineHeight + (effect ? 2 : 0));
  dtl::string text = option.mText;
  if (GetBoolProperty(kUppercase))
    for (u32 i = 0; i < text.size(); ++i)
      if (text[i] >= 'a' && text[i] <= 'z') text[i] = char(text[i] - 'a' + 'A');
  CTextRenderer renderer;
  renderer.SetStyle(fonts, slot, GColor<float>(1, 1, 1, 1), GColor<float>(0, 0, 0, 1));
  option.mImage = gfxGuiSpriteDesc();
  option.mWidth = 0;
  option.mLineHeight = lineHeight;
  const s32 box = boxWidth < float(CTextRenderer::kMaxSide) ? (boxWidth > 0.0f ? s32(boxWidth) : 0) : CTextRenderer::kMaxSide;
  if (text.empty() || !renderer.LayOut(text.c_str(), box, s32(boxHeight), ParseAlignment(GetHashStringProperty(kAlign)), effect))
    return;
  option.mImage = renderer.MakeSprite();
  option.mWidth = renderer.GetRenderedWidth();
}

void CLabelMenu::Rebuild() {
  ++mRebuilds;
  CTranslate* t = Translator();
  for (u32 i = 0; i < mItems.size(); ++i) {
    COption& option = mItems[i];
    if (t && !option.mKey.IsEmpty()) {
      // A string option keeps the layout's own text where the language has none for it; read as a
      // key alone it would go blank.
      const char* text = t->Find(option.mKey);
      option.mText = text && *text ? text : option.mSource;
    }
  }
  float boxWidth = 0, boxHeight = 0;
  GetItemSize(0, boxWidth, boxHeight);
  mLargestLine = 0;
  for (u32 i = 0; i < mItems.size(); ++i) {
    RenderOption(mItems[i], boxWidth, boxHeight);
    if (mItems[i].mLineHeight > mLargestLine) mLargestLine = mItems[i].mLineHeight;
  }
  GetSize(mBuiltWidth, mBuiltHeight);
  mLanguageStamp = t ? t->GetChangeTime(nullptr) : 0;
}

void CLabelMenu::Draw(CCanvas& canvas) {
  float w = 0, h = 0;
  GetSize(w, h);
  if (w != mBuiltWidth || h != mBuiltHeight) Rebuild();
  CMenuBase::Draw(canvas);
}

void CLabelMenu::Tick() {
  CTranslate* t = Translator();
  if (t && t->GetChangeTime(nullptr) != mLanguageStamp) {
    Rebuild();
    Invalidate();
  }
}

void CLabelMenu::DrawItem(u32 index, bool selected, CCanvas& canvas) {
  if (index >= mItems.size()) return;
  const COption& option = mItems[index];
  if (option.mImage.mTexture.IsEmpty()) return;
  float w = 0, h = 0;
  GetItemSize(index, w, h);
  const NS valign = GetHashStringProperty(kVAlign);
  const float v = valign == NS("middle") ? 1.0f : valign == NS("bottom") ? 2.0f : 0.0f;
  const GColor<float> colour = GetColorWithAlpha(selected ? kSelectedTextColor : kTextColor);
  canvas.SetMode(1);
  canvas.DrawSpriteAt(GetCurrentFloatProperty(kOffsetX),
                      v * (h - option.mImage.mHeight) * 0.5f + GetCurrentFloatProperty(kOffsetY), option.mImage,
                      colour, 0.0f);
  canvas.SetMode(0);
}

}  // namespace qoz::gui
