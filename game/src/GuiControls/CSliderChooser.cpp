#include "GuiControls/CSliderChooser.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "Data/DataReaders.h"
#include "GuiControls/ChooserSources.h"
#include "GuiControls/GuiStyles.h"
#include "gui/CText.h"
#include "qot/mem/CreateObjects.h"
#include "res/EType.h"
#include "sal/crt.h"

namespace qoz::game {
namespace {

using NS = qot::HashStringNS;
using CS = qot::HashStringCS;


s32 FontSlot(float value) { return s32(ClampFloatToUInt(value) & 0x7FFFFFFFu); }

gfxGuiSpriteDesc FileSprite(const gui::CCustomControlBase& control, const resFileId& file) {
  return file.IsEmpty() ? gfxGuiSpriteDesc() : control.GetSprite(file);
}

gfxGuiSpriteDesc PathSprite(const gui::CCustomControlBase& control, const NS& path) {
  return path.IsEmpty() ? gfxGuiSpriteDesc() : control.GetSprite(resFileId(path.c_str()));
}

gfxGuiSpriteDesc TextSprite(s32 font, const char* text, s32 width, s32 height, s32 effect, float* w = nullptr,
                            float* h = nullptr) {
  guiTextGen gen(font, text, width, height, TEXT_ALIGN_LEFT, effect);
  if (w && h) {
    s32 tw = 0, th = 0;
    gen.GetSize(tw, th);
    *w = float(tw), *h = float(th);
  }
  return gen.GetSpriteDesc();
}

// A layout text, translated where the language has it.
CS Translated(const char* text) { return CS(TranslateGuiText(text ? text : "")); }

const char* ElementText(const resLock& element) {
  if (element.GetType() == res::TYPE_STRING) return element.GetString();
  if (element.GetType() == res::TYPE_ID) return element.GetId().c_str();
  return nullptr;
}

u32 KeyNumber(const resLock& key) {
  if (key.GetType() == res::TYPE_UINT || key.GetType() == res::TYPE_INT) return key.AsUInt(0);
  const char* text = ElementText(key);
  return text ? u32(std::strtoul(text, nullptr, 10)) : 0;
}

float Floor(float value) { return std::floor(value); }

}  // namespace

gui::CCustomControlBase* CSliderChooser::Create() { return cfg::CreateObject<CSliderChooser>(0); }

void CSliderChooser::OnRegisterProperties() {
  RegisterProperty(PROP_SELECTEDOPTION, NS("selectedoption"), 0.5f);
  RegisterProperty(PROP_ONSELECT, NS("onselect"), NS());
  RegisterProperty(PROP_FONT, NS("font"), 0.0f);
  RegisterProperty(PROP_BORDER, NS("border"), 0.0f);
  RegisterProperty(PROP_TOPBORDER, NS("topborder"), 2.0f);
  RegisterProperty(PROP_COLOR, NS("color"), GColor<float>(0.93f, 0.8f, 0.36f, 1.0f));
  RegisterProperty(PROP_BGCOLOR, NS("bgcolor"), GColor<float>(0, 0, 0, 1));
  RegisterProperty(PROP_CYCLING, NS("cycling"), false);
  RegisterProperty(PROP_OPTIONWIDTH, NS("optionwidth"), 0.0f);
  RegisterProperty(PROP_SELECTEDGRAPHIC, NS("selectedgraphic"), NS());
  RegisterProperty(PROP_ARROWLEFT, NS("arrowleft"), NS());
  RegisterProperty(PROP_ARROWRIGHT, NS("arrowright"), NS());
  RegisterProperty(PROP_ARROWMARGINX, NS("arrowmarginx"), 0.1f);
  RegisterProperty(PROP_ARROWMARGINY, NS("arrowmarginy"), 0.4f);
  RegisterProperty(PROP_LOCKICON, NS("lockicon"), NS());
  RegisterProperty(PROP_ONCHANGE, NS("onchange"), NS());
  RegisterProperty(PROP_INTERACTIVE, NS("interactive"), true);
  RegisterProperty(PROP_PROVIDER, NS("provider"), NS());
  RegisterProperty(PROP_TEXTONLY, NS("textonly"), false);
  RegisterProperty(PROP_SELECTEDINDEX, NS("selectedindex"), 0.0f);
  RegisterProperty(PROP_SELECTEDVERSION, NS("selectedversion"), 0.0f);
  RegisterProperty(PROP_OPTION_SUBRECT_WIDTH, NS("option_subrect_width"), 0.0f);
  RegisterProperty(PROP_OPTION_SUBRECT_HEIGHT, NS("option_subrect_height"), 0.0f);
  RegisterProperty(PROP_OPTION_OFFSET_X, NS("option_offset_x"), 0.0f);
  RegisterProperty(PROP_OPTION_ALPHA_OFFSET, NS("option_alpha_offset"), 0.0f);
  SetFloatAnimation(PROP_SELECTEDOPTION, gui::kCurveBezier, kSnapMs);
}

void CSliderChooser::OnLoad(const resLock& entry) {
  SetFocusable(true);
  mOptions.clear();
  mReload = true;
  // The GUI has no double-resolution mode: "options_x2" and "image_x2" are never chosen.
  const resLock options = entry.DictFind("options");
  if (options.GetType() == res::TYPE_ARRAY) {
    for (u32 i = 0; i < options.GetSize(); ++i) {
      const resLock element = options.Item(i);
      TOption option;
      switch (element.GetType()) {
        case res::TYPE_DICT:
          for (u32 k = 0; k < element.GetSize(); ++k)
            option.mVersionedImages.push_back(TVersionImage{KeyNumber(element.DictKey(k)), element.DictVal(k).AsFileId(resFileId())});
          break;
        case res::TYPE_FILEID:
          option.mImage = element.GetFileId();
          break;
        case res::TYPE_UINT: {
          char number[16];
          sal::SPrintf(number, s32(sizeof number), "%d", element.GetInt());
          option.mText = CS(number);
          break;
        }
        default: {
          const char* text = ElementText(element);
          option.mText = text ? Translated(text) : CS("");
          break;
        }
      }
      mOptions.push_back(option);
    }
  }
  // No source is ever registered: the layout's options stay.
  (void)FindChooserSource(GetHashString(PROP_PROVIDER));

  mOverlays.clear();
  const resLock overlays = entry.DictFind("text_overlays");
  if (overlays.GetType() == res::TYPE_ARRAY) {
    for (u32 i = 0; i < overlays.GetSize(); ++i) {
      const resLock item = overlays.Item(i);
      if (item.GetType() != res::TYPE_DICT) continue;
      TOverlay overlay;
      const resLock text = item.DictFind("text");
      if (const char* t = ElementText(text)) {
        overlay.mText = Translated(t);
      } else {
        overlay.mSprite = FileSprite(*this, item.DictFind("image").AsFileId(resFileId()));
      }
      overlay.mOption = item.DictFind("option").AsUInt(0);
      overlay.mX = float(item.DictFind("x").AsUInt(0));
      overlay.mY = float(item.DictFind("y").AsUInt(0));
      overlay.mVersion = float(item.DictFind("version").AsUInt(0));
      const resLock align = item.DictFind("align");
      overlay.mAlign = align.IsValid() ? ParseTextAlign(align.AsId(NS())) : TEXT_ALIGN_LEFT;
      mOverlays.push_back(overlay);
    }
  }

  const float snapped = Floor(GetFloat(PROP_SELECTEDOPTION)) + 0.5f;
  SetFloat(PROP_SELECTEDOPTION, snapped);
  SetFloat(PROP_SELECTEDINDEX, float(ChosenIndex(snapped)));
}

void CSliderChooser::SetLocked(u32 option, bool locked) {
  if (option < mOptions.size()) mOptions[option].mLocked = locked;
  Invalidate();
}

u32 CSliderChooser::ChosenIndex(float position) const {
  const u32 count = mOptions.size();
  if (!count || !std::isfinite(position)) return 0;
  const double index = std::floor(double(position));
  double wrapped = std::fmod(index, double(count));
  if (wrapped < 0.0) wrapped += double(count);
  return u32(wrapped) < count ? u32(wrapped) : 0;
}

float CSliderChooser::SkipLocked(float t) const {
  const u32 count = mOptions.size();
  if (!count) return t;
  const u32 start = ChosenIndex(t);
  if (!mOptions[start].mLocked) return t;
  float tl = t, tr = t;
  u32 left = start, right = start;
  do {
    tl -= 1.0f;
    left = left == 0 ? count - 1 : left - 1;
  } while (mOptions[left].mLocked && left != start);
  do {
    tr += 1.0f;
    right = right + 1 == count ? 0 : right + 1;
  } while (mOptions[right].mLocked && right != start);
  // Every option locked: there is nowhere better to rest.
  if (left == start) return t;
  const float optionWidth = std::trunc(GetAnimatedFloat(PROP_OPTIONWIDTH));
  if (mDistance < optionWidth) return t - tl < tr - t ? tl : tr;
  // After a longer drag, to the side the finger came from.
  return float(mStartX) < mLastX ? tl : tr;
}

void CSliderChooser::LoadSprites() {
  const float drawnVersion = GetAnimatedFloat(PROP_SELECTEDVERSION);
  const u32 version = ClampFloatToUInt(drawnVersion);
  const GVec2<float> size = GetAnimatedSize();
  const s32 font = FontSlot(GetFloat(PROP_FONT));
  const bool textOnly = GetBool(PROP_TEXTONLY);
  const float subW = GetFloat(PROP_OPTION_SUBRECT_WIDTH), subH = GetFloat(PROP_OPTION_SUBRECT_HEIGHT);
  for (u32 i = 0; i < mOptions.size(); ++i) {
    TOption& option = mOptions[i];
    if (!option.mVersionedImages.empty() && (version != mLoadedVersion || !IsLoaded(option.mSprite))) {
      option.mSprite = gfxGuiSpriteDesc();
      for (const TVersionImage& image : option.mVersionedImages)
        if (image.mVersion == version) option.mSprite = FileSprite(*this, image.mImage);
      if (option.mDoubleResolution) option.mSprite.mWidth /= 2.0f, option.mSprite.mHeight /= 2.0f;
    }
    if (option.mImage.IsEmpty() || textOnly || IsLoaded(option.mSprite)) {
      if (!option.mText.IsEmpty())
        option.mSprite = TextSprite(font, option.mText.c_str(), ClampFloatToInt(size.x), ClampFloatToInt(size.y),
                                    TEXT_EFFECT_NONE);
    } else {
      option.mSprite = FileSprite(*this, option.mImage);
      if (subW != 0.0f && subH != 0.0f && IsLoaded(option.mSprite))
        option.mSprite = gfxGuiSpriteDesc(option.mSprite.mTexture, 0.0f, 0.0f, subW, subH);
      if (option.mDoubleResolution) option.mSprite.mWidth /= 2.0f, option.mSprite.mHeight /= 2.0f;
    }
  }
  mLock = PathSprite(*this, GetHashString(PROP_LOCKICON));
  const NS left = GetHashString(PROP_ARROWLEFT), right = GetHashString(PROP_ARROWRIGHT);
  if (!left.IsEmpty() && !right.IsEmpty()) {
    mArrowLeft = PathSprite(*this, left);
    mArrowRight = PathSprite(*this, right);
    mArrowRightWidth = mArrowRight.mWidth;
    mArrowLeftWidth = mArrowLeft.mWidth;
    mArrowHeight = mArrowLeft.mHeight;
  } else {
    float w = 0.0f, h = 0.0f;
    mArrowLeft = TextSprite(font, "", 32, 32, TEXT_EFFECT_NONE, &w, &h);
    mArrowRight = TextSprite(font, "", 32, 32, TEXT_EFFECT_NONE);
    mArrowLeftWidth = mArrowRightWidth = w;
    mArrowHeight = h;
  }
  for (TOverlay& overlay : mOverlays)
    if (!overlay.mText.IsEmpty() && !IsLoaded(overlay.mSprite))
      overlay.mSprite = TextSprite(font, overlay.mText.c_str(), 1024, 64, TEXT_EFFECT_STROKE);
  mSelectedGraphic = PathSprite(*this, GetHashString(PROP_SELECTEDGRAPHIC));
  mReload = false;
  mLoadedVersion = version;
}

void CSliderChooser::DrawPlace(const guiCanvas& canvas, float x, s64 index, float W, float H, float w, float A,
                               s64 chosen) {
  const u32 count = mOptions.size();
  const float cx = x + w / 2.0f;
  const float fade = 1.0f - std::fabs(W / 2.0f - cx) / W;
  float a = 1.0f;
  if (fade != 1.0f) a = std::clamp(std::max(fade, 0.0f) - GetAnimatedFloat(PROP_OPTION_ALPHA_OFFSET), 0.0f, 1.0f);
  if (index < 0 || index >= s64(count)) {
    const GColor<float> bg = GetColor(PROP_BGCOLOR);
    const float alpha = bg.a * A * a;
    if (alpha > 0.0f) canvas.DrawRect(x, 0.0f, w, H, GColor<float>(bg.r, bg.g, bg.b, alpha));
    return;
  }
  const TOption& option = mOptions[u32(index)];
  const float alpha = A * a * (option.mLocked ? 0.25f : 1.0f);
  const GColor<float> c = GetColor(PROP_COLOR);
  const GColor<float> tint(c.r, c.g, c.b, alpha);
  const float top = GetAnimatedFloat(PROP_TOPBORDER);
  float spriteLeft = cx;
  if (IsLoaded(option.mSprite)) {
    spriteLeft = cx - option.mSprite.mWidth / 2.0f + GetAnimatedFloat(PROP_OPTION_OFFSET_X);
    canvas.DrawSpriteRect(spriteLeft, top, option.mSprite, option.mSprite.mWidth, option.mSprite.mHeight, tint, 0.0f);
  }
  if (option.mLocked && IsLoaded(mLock))
    canvas.DrawSpriteRect(cx - mLock.mWidth / 2.0f, H / 2.0f - mLock.mHeight / 2.0f, mLock, mLock.mWidth, mLock.mHeight,
                          GColor<float>(1, 1, 1, 0.75f * a), 0.0f);
  if (index == chosen && IsLoaded(mSelectedGraphic))
    canvas.DrawSpriteRect(cx - mSelectedGraphic.mWidth / 2.0f, top, mSelectedGraphic, mSelectedGraphic.mWidth,
                          mSelectedGraphic.mHeight, tint, 0.0f);
  for (const TOverlay& overlay : mOverlays) {
    if (overlay.mOption != u32(index) || overlay.mVersion != float(mLoadedVersion) || !IsLoaded(overlay.mSprite)) continue;
    float ox = spriteLeft + overlay.mX;
    // Every alignment but "left" ends the overlay at its x.
    if (overlay.mAlign != TEXT_ALIGN_LEFT) ox -= overlay.mSprite.mWidth;
    canvas.DrawSpriteRect(ox, top + overlay.mY, overlay.mSprite, overlay.mSprite.mWidth, overlay.mSprite.mHeight, tint, 0.0f);
  }
}

void CSliderChooser::Draw(const guiCanvas& canvas) {
  if (ClampFloatToUInt(GetAnimatedFloat(PROP_SELECTEDVERSION)) != mLoadedVersion) mReload = true;
  canvas.Clear();
  if (mReload) LoadSprites();
  const u32 count = mOptions.size();
  if (!count) return;
  const GVec2<float> size = GetAnimatedSize();
  const float W = size.x, H = size.y;
  const float p = GetAnimatedFloat(PROP_SELECTEDOPTION);
  const float optionWidth = GetAnimatedFloat(PROP_OPTIONWIDTH);
  const float w = optionWidth > 0.0f ? optionWidth : W + GetAnimatedFloat(PROP_BORDER);
  const float A = GetAnimatedAlpha();
  const bool cycling = GetBool(PROP_CYCLING);
  const GColor<float> bg = GetColor(PROP_BGCOLOR);
  if (bg.a > 0.0f) canvas.DrawRect(0.0f, 0.0f, W, H, bg);
  // An option place of no width (or a position from nowhere) has nothing to lay out.
  if (!(w > 0.0f) || !std::isfinite(w) || !std::isfinite(p)) return;

  // Without cycling a position off the list chooses no option (the centre shows an empty place).
  // A position from far off (a layout's or a binding's) shows nothing but empty places: its whole
  // part is held where the place indices cannot overflow.
  static constexpr double kFarPlace = 1e15;
  const s64 whole = s64(std::clamp(std::floor(double(p)), -kFarPlace, kFarPlace));
  const s64 chosen = cycling ? s64(ChosenIndex(p)) : whole;
  const float placesAcross = std::min(std::trunc(W / w / 2.0f), float(kMaxPlaces));
  const s64 n = s64(placesAcross) + 1;
  const float x0 = W / 2.0f - w * (p - Floor(p)) - w * float(n);
  const s64 first = chosen - n;
  const auto option = [&](u32 j) -> s64 {
    const s64 index = first + s64(j);
    if (!cycling) return index;
    const s64 wrapped = index % s64(count);
    return wrapped < 0 ? wrapped + s64(count) : wrapped;
  };
  // The right side first, so the central and left options lie over it.
  for (int walk = 0; walk < 2; ++walk)
    for (u32 j = 0; j < kMaxPlaces; ++j) {
      const float x = x0 + float(j) * w;
      if (!(x < W)) break;
      const bool right = j > 0 && x > W / 2.0f;
      if (right == (walk == 0)) DrawPlace(canvas, x, option(j), W, H, w, A, chosen);
    }

  if (!GetBool(PROP_INTERACTIVE) || !(cycling || p > 0.0f || chosen != s64(count) - 1)) return;
  const float mx = GetAnimatedFloat(PROP_ARROWMARGINX), my = GetAnimatedFloat(PROP_ARROWMARGINY);
  const GColor<float> c = GetColor(PROP_COLOR);
  const float top = H * my - mArrowHeight / 2.0f;
  const float r = cycling ? 1.0f : std::min(1.0f, std::max(0.0f, float(count) - 0.5f - p));
  canvas.DrawSpriteRect(W * (1.0f - mx) - mArrowRightWidth / 2.0f, top, mArrowRight, mArrowRight.mWidth,
                        mArrowRight.mHeight, GColor<float>(c.r, c.g, c.b, A * r), 0.0f);
  if (cycling || p > 0.0f) {
    const float l = cycling ? 1.0f : std::min(1.0f, std::max(0.0f, p - 0.5f));
    canvas.DrawSpriteRect(W * mx - mArrowLeftWidth / 2.0f, top, mArrowLeft, mArrowLeft.mWidth, mArrowLeft.mHeight,
                          GColor<float>(c.r, c.g, c.b, A * l), 0.0f);
  }
}

float CSliderChooser::TouchWidth() const {
  const float w = GetAnimatedFloat(PROP_OPTIONWIDTH);
  return w != 0.0f ? w : GetAnimatedSize().x;
}

bool CSliderChooser::OnTouchDown(s32 x, s32, const void*) {
  if (!GetBool(PROP_INTERACTIVE)) return false;
  const float w = TouchWidth();
  const float p = GetAnimatedFloat(PROP_SELECTEDOPTION);
  // A chooser of no width has no strip to follow the finger on.
  mAnchor = w != 0.0f ? (float(x) - w / 2.0f) / w + p : p;
  mDragging = true;
  mStartX = x;
  mLastX = float(x);
  mStartTarget = GetFloat(PROP_SELECTEDOPTION);
  mDistance = 0.0f;
  mIdleSteps = 0;
  return true;
}

bool CSliderChooser::OnTouchMove(s32 x, s32, const void*) {
  if (!mDragging) return false;
  mDistance += std::fabs(float(x) - mLastX);
  mLastX = float(x);
  const float w = TouchWidth();
  float position = w != 0.0f ? mAnchor - (float(x) - w / 2.0f) / w : mAnchor;
  if (!GetBool(PROP_CYCLING)) {
    const float count = float(mOptions.size());
    if (position < 0.25f) position = 0.25f;
    if (position >= count - 0.25f) position = std::max(0.25f, count - 0.25f);
  }
  SetFloat(PROP_SELECTEDOPTION, position);
  SetFloat(PROP_SELECTEDINDEX, float(ChosenIndex(position)));
  mIdleSteps = 0;
  return true;
}

bool CSliderChooser::OnTouchOver(s32 x, s32 y, const void* touch) {
  if (!mDragging) OnTouchDown(x, y, touch);
  return OnTouchMove(x, y, touch);
}

bool CSliderChooser::OnTouchUp(s32 x, s32, const void*) {
  if (!mDragging) return false;
  mDragging = false;
  const u32 count = mOptions.size();
  const bool cycling = GetBool(PROP_CYCLING);
  float p = GetAnimatedFloat(PROP_SELECTEDOPTION);
  if (!cycling) {
    if (p < 0.0f) p = 0.0f;
    // Without options the last index is the first place, not one below zero.
    const float last = count ? float(count - 1) : 0.0f;
    if (p >= float(count)) p = last;
  }
  float t = Floor(p) + 0.5f;
  if (mDistance < kTapDistance) {
    const float W = GetAnimatedSize().x;
    const float third = TouchWidth() / 3.0f;
    const float fx = float(x), n = float(count);
    if (fx < W / 2.0f - third) {
      if (cycling || t >= 1.0f) t -= 1.0f;
    } else if (fx > W / 2.0f + third) {
      if (cycling || t <= n - 1.0f) t += 1.0f;
    } else {
      t = t + 1.0f < n ? t + 1.0f : 0.5f;
    }
  }
  t = SkipLocked(t);
  AnimateFloat(PROP_SELECTEDOPTION, t);
  SetFloat(PROP_SELECTEDINDEX, float(ChosenIndex(t)));
  const NS change = GetHashString(PROP_ONCHANGE);
  if (!change.IsEmpty()) SendAction(change);
  return true;
}

void CSliderChooser::Tick() {
  if (mDragging && ++mIdleSteps < kIdleSteps) return;
  const float t = GetFloat(PROP_SELECTEDOPTION);
  const float r = SkipLocked(t);
  if (r == t) return;
  AnimateFloat(PROP_SELECTEDOPTION, r);
  SetFloat(PROP_SELECTEDINDEX, float(ChosenIndex(r)));
}

}  // namespace qoz::game
