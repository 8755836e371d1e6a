#include "gui/widgets/CTextEntryBox.h"

#include "gui/CCanvas.h"
#include "gui/CContext.h"
#include "gui/CGuiSystem.h"
#include "gui/GuiStyle.h"
#include "qot/mem/CreateObjects.h"

namespace qoz::gui {

namespace {

using NS = qot::HashStringNS;
using CS = qot::HashStringCS;

bool IsContinuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

u32 CharCount(const char* s) {
  u32 n = 0;
  for (; *s; ++s)
    if (!IsContinuation(*s)) ++n;
  return n;
}

// The byte where the given character begins (the end for a count past it).
u32 ByteOfChar(const char* s, u32 chars) {
  u32 at = 0;
  for (; s[at]; ++at)
    if (!IsContinuation(s[at]) && chars-- == 0) return at;
  return at;
}

}  // namespace

CControl* CTextEntryBox::Make() { return cfg::CreateObject<CTextEntryBox>(0); }

CTextEntryBox::CTextEntryBox() { mInput.SetMaxLength(14); }

void CTextEntryBox::RegisterProperties() {
  RegisterBaseProperties();
  RegisterProperty(kText, NS("text"), CS(""), false, kCurveLinear, 1000);
  RegisterProperty(kFont, NS("font"), 0.0f, false, kCurveLinear, 1000);
  RegisterProperty(kMaxChars, NS("maxchars"), 10.0f, false, kCurveLinear, 1000);
  RegisterProperty(kQueryTitle, NS("querytitle"), CS(""), false, kCurveLinear, 1000);
  RegisterProperty(kQueryText, NS("querytext"), CS(""), false, kCurveLinear, 1000);
  RegisterProperty(kOffsetOnActive, NS("offset_on_active"), 0.0f, false, kCurveLinear, 1000);
  RegisterProperty(kBorderSize, NS("bordersize"), 0.0f, false, kCurveLinear, 1000);
  RegisterProperty(kMode, NS("mode"), NS("default"), false, kCurveLinear, 1000);
  RegisterProperty(kNonEmpty, NS("nonempty"), 0.0f, false, kCurveLinear, 1000);
  RegisterProperty(kFontSize, NS("fontsize"), 32.0f, false, kCurveLinear, 1000);
  RegisterProperty(kFilter, NS("filter"), CS(""), false, kCurveLinear, 1000);
}

void CTextEntryBox::OnPropertiesRegistered() { SetBoolProperty(kPropFocusable, true); }

s32 CTextEntryBox::KeyboardKind() const {
  const NS mode = GetHashStringProperty(kMode);
  if (mode == NS("default")) return sal::input::kKeyboardText;
  if (mode == NS("numeric")) return sal::input::kKeyboardNumeric;
  if (mode == NS("email")) return sal::input::kKeyboardEmail;
  if (mode == NS("password")) return sal::input::kKeyboardPassword;
  return -1;
}

u32 CTextEntryBox::Now() const {
  CContext* context = GetContext();
  return context && context->mSystem ? context->mSystem->Now() : 0;
}

void CTextEntryBox::Init(const resLock& entry, CContext* context, CGameDataManager* data) {
  CControl::Init(entry, context, data);
  mCaretIndex = 0;
  mBlinkStart = 0;
  mCaretVisible = true;
  mText = GetStringProperty(kText).c_str();
  mInput.SetMaxLength(TruncatedToS32(GetFloatProperty(kMaxChars)));
  mInput.SetText(mText.c_str());
  // The phone's prompt showed the title over the message; the field keeps the message as its placeholder.
  mInput.SetPlaceholder(GetStringProperty(kQueryText).c_str());
  mInput.SetFontSize(GetCurrentFloatProperty(kFontSize));
  mInput.SetOwner(this);
  const s32 kind = KeyboardKind();
  if (kind >= 0) mInput.SetKeyboardType(kind);
  mInput.SetFilter(GetStringProperty(kFilter).c_str());
  mInput.Show();
}

dtl::string CTextEntryBox::DisplayText() const {
  const char* composition = mInput.GetComposition();
  if (!*composition) return mText;
  const u32 at = ByteOfChar(mText.c_str(), u32(mCaretIndex));
  dtl::string out(mText.c_str(), at);
  out.append(composition);
  out.append(mText.c_str() + at);
  return out;
}

void CTextEntryBox::Tick() {
  const u32 now = Now();
  bool blinked = false;
  if (mInput.IsEditing()) {
    if (mBlinkStart == 0 || now > mBlinkStart + kBlinkPeriodMs) {
      mBlinkStart = now;
      mCaretVisible = false;
      blinked = true;
    } else if (now > mBlinkStart + kBlinkHiddenMs && !mCaretVisible) {
      mCaretVisible = true;
      blinked = true;
    }
  }
  mInput.Update();
  mText = mInput.GetText();
  const u32 length = CharCount(mText.c_str());
  const u32 caret = u32(mInput.GetCaretPosition());
  const s32 c = s32(caret < length ? caret : length);
  const dtl::string display = DisplayText();
  if (display == mShown && c == mCaretIndex) {
    if (blinked) Invalidate();
    return;
  }
  if (mText.size() != 0) mShown = dtl::string();
  mCaretIndex = c;
  Invalidate();
}

void CTextEntryBox::Draw(CCanvas& canvas) {
  canvas.Clear();
  bool textSet = false;
  if (IsPropertyChanged(kText)) {
    mInput.SetText(GetStringProperty(kText).c_str());
    mText = mInput.GetText();
    ClearPropertyChanged(kText);
    textSet = true;
  }
  float w = 0, h = 0;
  GetCurrentSize(w, h);
  const float a = kFieldAlpha * GetCurrentFloatProperty(kPropAlpha);
  const float d = GetCurrentFloatProperty(kBorderSize);
  const GColor<float> white(1, 1, 1, a);
  canvas.DrawRect(d, d, w - 2 * d, h - 2 * d, white);
  if (d > 0) {
    canvas.DrawRect(0, 0, d, h, white);
    canvas.DrawRect(0, 0, w, d, white);
    canvas.DrawRect(w - d, 0, d, h, white);
    canvas.DrawRect(0, h - d, w, d, white);
  }
  const bool password = GetHashStringProperty(kMode) == NS("password");
  const dtl::string display = DisplayText();
  const bool promptChanged = IsPropertyChanged(kQueryText);
  if (promptChanged) {
    mInput.SetPlaceholder(GetStringProperty(kQueryText).c_str());
    ClearPropertyChanged(kQueryText);
  }
  if (!(display == mShown) || w - 20 != mShownWidth || h - 8 != mShownHeight || promptChanged) {
    mShown = display;
    mShownWidth = w - 20;
    mShownHeight = h - 8;
    if (!textSet) {
      SetStringProperty(kText, CS(mText.c_str()));
      // The box's own write: not a change to push into the field at the next draw.
      ClearPropertyChanged(kText);
      SetFloatProperty(kNonEmpty, mText.size() != 0 ? 1.0f : 0.0f, false);
    }
    // A hidden text shows one asterisk per character typed, not per byte of its encoding.
    mLaidOut = password ? dtl::string(CharCount(mShown.c_str()), '*') : mShown;
    const s32 slot = TruncatedToS32(GetFloatProperty(kFont));
    CContext* context = GetContext();
    // The phone's field showed its placeholder, greyed and never hidden, while it held nothing; this
    // field draws nothing itself, so the box shows it. It is never the text: the caret and the scroll
    // go by the empty text.
    const char* placeholder = mInput.GetPlaceholder();
    const bool prompt = mLaidOut.size() == 0 && *placeholder;
    const GColor<float> ink = prompt ? GColor<float>(kPromptGrey, kPromptGrey, kPromptGrey, 1) : GColor<float>(0, 0, 0, 1);
    mRenderer.SetStyle(context && context->mSystem ? context->mSystem->GetFontManager() : nullptr, slot, ink, ink);
    mImage = gfxGuiSpriteDesc();
    mImageIsPrompt = prompt;
    const s32 boxHeight = h - 8 > 0 ? TruncatedToS32(h - 8) : 0;
    const char* shown = prompt ? placeholder : mLaidOut.c_str();
    if (*shown && mRenderer.LayOut(shown, s32(kLayoutWidth), boxHeight, kAlignLeft, 0)) mImage = mRenderer.MakeSprite();
  }
  // The caret stands after the composition.
  const u32 caretChars = u32(mCaretIndex) + CharCount(mInput.GetComposition());
  s32 cx = 0, top = 0, bottom = 0;
  if (mLaidOut.size() != 0) mRenderer.GetText().GetCaretRect(ByteOfChar(mLaidOut.c_str(), caretChars), cx, top, bottom);
  mCaretX = float(cx);
  mCaretY = float(top);
  const float textWidth = mLaidOut.size() != 0 ? float(mRenderer.GetRenderedWidth()) : 0.0f;
  const float overflow = textWidth > w - 20 ? textWidth - (w - 20) : 0.0f;
  mShift = mCaretX < overflow ? (mCaretX - 18 > 0 ? mCaretX - 18 : 0.0f) : overflow;
  if (!mImage.mTexture.IsEmpty()) {
    canvas.SetMode(1);
    // The prompt is not see-through: a grey letter blended into the field would lose its contrast.
    const GColor<float> tint = mImageIsPrompt ? GColor<float>(1, 1, 1, GetCurrentFloatProperty(kPropAlpha)) : white;
    canvas.DrawSpriteAt(10 - mShift, 6, mImage, tint, 0.0f);
  }
  if (GetBoolProperty(kPropFocused) && mCaretVisible && mInput.IsEditing())
    canvas.DrawRect(mCaretX + 10 - mShift, mCaretY + 4, 2, h - 16, GColor<float>(0, 0, 0, a));
  if (IsPropertyChanged(kFontSize)) {
    mInput.SetFontSize(GetCurrentFloatProperty(kFontSize));
    ClearPropertyChanged(kFontSize);
  }
}

bool CTextEntryBox::OnKeyDown(s32 code) {
  if (code == 16 || code == 19) {
    FireAction(NS("Done"));
    return true;
  }
  if (mInput.IsEditing()) {
    mBlinkStart = 0;
    return true;
  }
  return CControl::OnKeyDown(code);
}

bool CTextEntryBox::OnKeyUp(s32 code) {
  if (mInput.HandlesKey(code)) {
    mBlinkStart = 0;
    return true;
  }
  return CControl::OnKeyUp(code);
}

bool CTextEntryBox::OnKeyPhase3(s32 code) {
  mBlinkStart = 0;
  return mInput.HandlesKey(code);
}

bool CTextEntryBox::OnTap(s32, s32, const void*) {
  const s32 kind = KeyboardKind();
  if (kind >= 0) mInput.SetKeyboardType(kind);
  // The phone's field took the touch itself; here the touch reaches the box, which hands the field
  // the keyboard again.
  mInput.Activate();
  return true;
}

void CTextEntryBox::CollectActions(dtl::vector<NS>& names) { names.push_back(NS("Done")); }

}  // namespace qoz::gui
