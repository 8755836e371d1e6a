#include "GuiControls/CMultiButton.h"

#include <cmath>

#include "Data/DataReaders.h"
#include "GuiControls/CGUIAssetsCache.h"
#include "GuiControls/GuiStyles.h"
#include "gui/CFont.h"
#include "gui/CText.h"
#include "gut/GuiServices.h"
#include "qot/mem/CreateObjects.h"
#include "res/EType.h"
#include "sal/crt.h"

namespace qoz::game {
namespace {

using NS = qot::HashStringNS;
using CS = qot::HashStringCS;

const GColor<float> kWhite(1, 1, 1, 1);

s32 FontSlot(float value) { return s32(ClampFloatToUInt(value) & 0x7FFFFFFFu); }

}  // namespace

gui::CCustomControlBase* CMultiButton::Create() { return cfg::CreateObject<CMultiButton>(0); }

void CMultiButton::OnRegisterProperties() {
  RegisterProperty(PROP_FONT, NS("font"), 0.0f);
  RegisterProperty(PROP_BGIMAGE_ON, NS("bgimage_on"), NS());
  RegisterProperty(PROP_BGIMAGE_OFF, NS("bgimage_off"), NS());
  RegisterProperty(PROP_BORDER, NS("border"), 5.0f);
  RegisterProperty(PROP_HMARGIN, NS("hmargin"), 10.0f);
  RegisterProperty(PROP_VMARGIN, NS("vmargin"), 2.0f);
  RegisterProperty(PROP_ALIGN, NS("align"), NS("left"));
  RegisterProperty(PROP_PROVIDER, NS("provider"), NS());
  RegisterProperty(PROP_SELECTEDOPTION, NS("selectedoption"), 0.0f);
  RegisterProperty(PROP_EFFECT, NS("effect"), NS("none"));
  RegisterProperty(PROP_FULLHEIGHT, NS("fullheight"), false);
  RegisterProperty(PROP_TEXTCOLOR, NS("textcolor"), GColor<float>(1, 1, 1, 1));
  RegisterProperty(PROP_SELECTEDTEXTCOLOR, NS("selectedtextcolor"), GColor<float>(0, 0, 0, 1));
  RegisterProperty(PROP_INTERACTIVE, NS("interactive"), true);
  RegisterProperty(PROP_LAUNCH_ACTION, NS("launch_action"), false);
  RegisterProperty(PROP_BUTTON_WIDTH, NS("button_width"), 0.0f);
  RegisterProperty(PROP_BUTTON_HEIGHT, NS("button_height"), 0.0f);
  RegisterProperty(PROP_UPPERCASE, NS("uppercase"), false);
  RegisterProperty(PROP_ACTION_ON_ENTER, NS("action_on_enter"), false);
}

void CMultiButton::Append(const char* key) {
  if (mButtons.size() >= kMaxButtons) return;
  TButton button;
  button.mName = NS(key);
  const char* shown = TranslateGuiText(key);
  // The translation service's own text stays as it is: the capitals are a copy.
  char label[kMaxLabel + 1];
  sal::SPrintf(label, s32(sizeof label), "%s", shown);
  if (GetBool(PROP_UPPERCASE))
    for (char* c = label; *c; ++c) *c = char(sal::ToUpper(static_cast<unsigned char>(*c)));
  button.mText = CS(label);
  mButtons.push_back(button);
}

void CMultiButton::OnLoad(const resLock& entry) {
  SetFocusable(true);
  mLaunchPending = true;
  const resLock options = entry.DictFind("options");
  if (options.GetType() == res::TYPE_ARRAY) {
    mButtons.clear();
    for (u32 i = 0; i < options.GetSize(); ++i) {
      const resLock element = options.Item(i);
      // A bare word of the layout is an id: its text serves as well as a quoted one.
      const char* text = element.GetType() == res::TYPE_STRING ? element.GetString()
                         : element.GetType() == res::TYPE_ID ? element.GetId().c_str()
                                                             : "";
      Append(text ? text : "");
    }
  }
  mProvider.SetName(GetHashString(PROP_PROVIDER));
  if (gui::IInformationProvider* provider = mProvider.Bind()) {
    const s32 count = provider->GetCount();
    for (s32 i = 0; i < count && mButtons.size() < kMaxButtons; ++i) {
      provider->SetCurrentItem(i);
      const char* key = provider->GetText(NS("name"));
      Append(key ? key : "");
    }
    provider->SetCurrentItem(0);
    // No highlight (-1) becomes a huge index: it selects no button.
    const float selected = float(u32(provider->GetHighlightObject()));
    AnimateFloat(PROP_SELECTEDOPTION, selected);
    SetFloat(PROP_SELECTEDOPTION, selected);
  }
  Layout();
  const NS on = GetHashString(PROP_BGIMAGE_ON), off = GetHashString(PROP_BGIMAGE_OFF);
  if (!on.IsEmpty() && !off.IsEmpty()) {
    mSelectedBackground = CGUIAssetsCache::Get()->GetSprite(resFileId(on.c_str()));
    mBackground = CGUIAssetsCache::Get()->GetSprite(resFileId(off.c_str()));
  }
}

void CMultiButton::Layout() {
  const s32 alignment = ParseTextAlign(GetHashString(PROP_ALIGN));
  const float gap = GetFloat(PROP_BORDER);
  const GVec2<float> size = GetAnimatedSize();
  if (mButtons.empty()) return;
  const s32 slot = FontSlot(GetFloat(PROP_FONT));
  const dtl::CRefPtr<gui::CFont> font = guiAPI::Get().GetFont(slot);
  const float height = font ? float(font->GetHeight()) : 0.0f;
  const float ascender = font ? float(font->GetAscender()) : 0.0f;
  const float descender = font ? float(font->GetDescender()) : 0.0f;
  const float hmargin = GetFloat(PROP_HMARGIN), vmargin = GetFloat(PROP_VMARGIN);
  for (TButton& button : mButtons) {
    const char* text = button.mText.c_str();
    const gui::CFont::TBox box = font ? font->Measure(text, text + sal::StrLen(text), 0, 0) : gui::CFont::TBox();
    button.mY = 0.0f;
    button.mWidth = 2.0f * hmargin + float(box.mMaxX - box.mMinX);
    button.mHeight = 2.0f * vmargin + height;
  }
  float extra = 0.0f;
  if (GetBool(PROP_FULLHEIGHT))
    for (TButton& button : mButtons) {
      const float rise = std::floor(size.y - button.mHeight);
      if (rise > extra) extra = rise;
      button.mHeight = size.y;
    }
  PlaceRow(mButtons, alignment, gap, GetSize().x);
  mLabelOffset = -0.5f * extra - (height - ascender - descender);
  const s32 effect = ParseTextEffect(GetHashString(PROP_EFFECT));
  for (TButton& button : mButtons) {
    guiTextGen text(slot, button.mText.c_str(), 1024, 128, TEXT_ALIGN_LEFT, effect);
    button.mLabel = text.GetSpriteDesc();
  }
}

void CMultiButton::PlaceRow(dtl::vector<TButton>& buttons, s32 alignment, float gap, float controlWidth) {
  if (buttons.empty()) return;
  float x = 0.0f;
  if (alignment == TEXT_ALIGN_RIGHT) {
    x = controlWidth - float(buttons.size() - 1) * gap;
    for (const TButton& button : buttons) x -= button.mWidth;
  }
  // Left, and every value that names neither end, from the left: no button hides another.
  for (TButton& button : buttons) {
    button.mX = x;
    x += button.mWidth + gap;
  }
}

s32 CMultiButton::HitButton(s32 x, s32 y) const {
  const float bw = GetFloat(PROP_BUTTON_WIDTH);
  const float fx = float(x), fy = float(y);
  for (u32 i = 0; i < mButtons.size(); ++i) {
    const TButton& b = mButtons[i];
    if (bw != 0.0f) {
      if (bw * float(i) <= fx && fx <= bw * float(i) + bw) return s32(i);
    } else if (fx >= b.mX && fx <= b.mX + b.mWidth && fy >= b.mY && fy <= b.mY + b.mHeight) {
      return s32(i);
    }
  }
  return -1;
}

bool CMultiButton::OnTouchDown(s32 x, s32 y, const void*) {
  if (!GetBool(PROP_INTERACTIVE)) return false;
  const s32 hit = HitButton(x, y);
  if (hit >= 0) {
    AnimateFloat(PROP_SELECTEDOPTION, float(hit));
    if (gui::IInformationProvider* provider = mProvider.Get()) provider->SetHighlightObject(hit);
    Invalidate();
    if (GetBool(PROP_LAUNCH_ACTION)) SendAction(mButtons[u32(hit)].mName);
  }
  return true;
}

bool CMultiButton::OnTouchUp(s32, s32, const void*) { return true; }

void CMultiButton::Tick() {
  if (!mLaunchPending || !GetBool(PROP_ACTION_ON_ENTER)) return;
  mLaunchPending = false;
  const u32 selected = ClampFloatToUInt(GetFloat(PROP_SELECTEDOPTION));
  if (selected < mButtons.size()) SendAction(mButtons[selected].mName);
}

void CMultiButton::Draw(const guiCanvas& canvas) {
  canvas.Clear();
  if (mButtons.empty()) return;
  const u32 selected = ClampFloatToUInt(GetFloat(PROP_SELECTEDOPTION));
  const float bw = GetFloat(PROP_BUTTON_WIDTH);
  float bh = GetFloat(PROP_BUTTON_HEIGHT);
  if (bh == 0.0f && bw > 0.0f) bh = bw;
  const bool backgrounds = IsLoaded(mSelectedBackground) && IsLoaded(mBackground);
  const GColor<float> plain = GetColor(PROP_TEXTCOLOR), chosen = GetColor(PROP_SELECTEDTEXTCOLOR);
  const float hmargin = GetFloat(PROP_HMARGIN), vmargin = GetFloat(PROP_VMARGIN);
  for (u32 i = 0; i < mButtons.size(); ++i) {
    const TButton& b = mButtons[i];
    const bool isSelected = i == selected;
    const gfxGuiSpriteDesc& back = isSelected ? mSelectedBackground : mBackground;
    const GColor<float>& colour = isSelected ? chosen : plain;
    if (bw != 0.0f) {
      const float x = bw * float(i);
      if (backgrounds) canvas.DrawSpriteRect(x, b.mY, back, bw, bh, kWhite, 0.0f);
      canvas.DrawSpriteAt(x + bw / 2 - b.mLabel.mWidth / 2, bh / 2 - b.mLabel.mHeight / 2, b.mLabel, colour, 0.0f);
    } else {
      if (backgrounds) DrawNineSlice(canvas, b.mX, b.mY, b.mWidth, b.mHeight, back, false);
      canvas.DrawSpriteAt(b.mX + hmargin, b.mY + vmargin - mLabelOffset, b.mLabel, colour, 0.0f);
    }
  }
}

}  // namespace qoz::game
