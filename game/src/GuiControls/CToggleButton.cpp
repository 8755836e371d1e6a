#include "GuiControls/CToggleButton.h"

#include "GuiControls/CGUIAssetsCache.h"
#include "qot/mem/CreateObjects.h"

namespace qoz::game {
namespace {

using NS = qot::HashStringNS;

const GColor<float> kWhite(1, 1, 1, 1);
// The switch glides between its ends with the value.
constexpr s32 kValueGlideMs = 650;

gfxGuiSpriteDesc CachedSprite(const resFileId& file) {
  return file.IsEmpty() ? gfxGuiSpriteDesc() : CGUIAssetsCache::Get()->GetSprite(file);
}

}  // namespace

// ---- CToggleButton ----

gui::CCustomControlBase* CToggleButton::Create() { return cfg::CreateObject<CToggleButton>(0); }

void CToggleButton::OnRegisterProperties() {
  RegisterProperty(PROP_VALUE, NS("value"), 0.0f);
  SetFloatAnimation(PROP_VALUE, gui::kCurveBezier, kValueGlideMs);
  RegisterProperty(PROP_FILE, NS("file"), resFileId());
  RegisterProperty(PROP_SUBSECTION_WIDTH, NS("subsection_width"), 190.0f);
  RegisterProperty(PROP_SUBSECTION_HEIGHT, NS("subsection_height"), 64.0f);
  RegisterProperty(PROP_TEXTURE_WIDTH, NS("texture_width"), 107.0f);
  RegisterProperty(PROP_AUX_FILE, NS("aux_file"), resFileId());
  RegisterProperty(PROP_AUX_X, NS("aux_x"), 0.0f);
  RegisterProperty(PROP_AUX_Y, NS("aux_y"), 0.0f);
  RegisterProperty(PROP_AUX_WIDTH, NS("aux_width"), 0.0f);
  RegisterProperty(PROP_AUX_HEIGHT, NS("aux_height"), 0.0f);
}

void CToggleButton::SetState(bool on) {
  mOn = on;
  mOff = !on;
}

void CToggleButton::OnLoad(const resLock&) {
  SetFocusable(true);
  mReload = true;
  SetState(GetFloat(PROP_VALUE) != 0.0f);
}

bool CToggleButton::OnTouchDown(s32, s32, const void*) {
  mPressed = true;
  // Judged by what is drawn: a tap during the glide turns the switch back.
  const bool on = GetAnimatedFloat(PROP_VALUE) == 0.0f;
  AnimateFloat(PROP_VALUE, on ? 1.0f : 0.0f);
  SetState(on);
  return true;
}

bool CToggleButton::OnTouchUp(s32, s32, const void*) {
  mPressed = false;
  return false;
}

bool CToggleButton::OnTouchMove(s32, s32, const void*) { return true; }

void CToggleButton::Tick() {
  // Bound game data may move the value behind the switch's back.
  if (CheckProperty(PROP_VALUE)) {
    SetState(GetFloat(PROP_VALUE) > 0.0f);
    ClearPropertyChanged(PROP_VALUE);
  }
  if (mPosition >= 0.0f && mPosition <= 1.0f && !mPressed) {
    if (mOff && !mOn) mPosition += kSlideStep;
    else if (mOn) mPosition -= kSlideStep;
  }
  if (mPosition < 0.0f) mPosition = 0.0f;
  if (mPosition > 1.0f) mPosition = 1.0f;
  Invalidate();
}

void CToggleButton::Draw(const guiCanvas& canvas) {
  canvas.Clear();
  if (mReload) {
    mStrip = CachedSprite(GetResFileId(PROP_FILE));
    mAux = CachedSprite(GetResFileId(PROP_AUX_FILE));
    mReload = false;
  }
  const float slide = GetFloat(PROP_TEXTURE_WIDTH) * mPosition;
  const guiCanvas window =
      canvas.PushClipRelative(0.0f, 0.0f, 0.0f, 0.0f, GetFloat(PROP_SUBSECTION_WIDTH), GetFloat(PROP_SUBSECTION_HEIGHT));
  canvas.DrawSpriteAt(-slide, 0.0f, mStrip, kWhite, 0.0f);
  if (!mAux.mTexture.IsEmpty()) {
    const float w = GetFloat(PROP_AUX_WIDTH), h = GetFloat(PROP_AUX_HEIGHT);
    const GColor<float> colour(1, 1, 1, slide == 0.0f ? 1.0f : 0.0f);
    canvas.DrawSpriteRect(GetFloat(PROP_AUX_X), GetFloat(PROP_AUX_Y), mAux, w > 0.0f ? w : mAux.mWidth,
                          h > 0.0f ? h : mAux.mHeight, colour, 0.0f);
  }
  if (window.IsValid()) canvas.PopClip();
}

// ---- CToggleButton_v2 ----

gui::CCustomControlBase* CToggleButton_v2::Create() { return cfg::CreateObject<CToggleButton_v2>(0); }

void CToggleButton_v2::OnRegisterProperties() {
  RegisterProperty(PROP_VALUE, NS("value"), 0.0f);
  SetFloatAnimation(PROP_VALUE, gui::kCurveBezier, kValueGlideMs);
  RegisterProperty(PROP_BACKGROUND, NS("background"), resFileId());
  RegisterProperty(PROP_FILE_ON, NS("file_on"), resFileId());
  RegisterProperty(PROP_FILE_OFF, NS("file_off"), resFileId());
  RegisterProperty(PROP_X_OFFSET, NS("x_offset"), 0.0f);
  RegisterProperty(PROP_Y_OFFSET, NS("y_offset"), 0.0f);
  RegisterProperty(PROP_BACK_WIDTH, NS("back_width"), 0.0f);
  RegisterProperty(PROP_BACK_HEIGHT, NS("back_height"), 0.0f);
}

void CToggleButton_v2::OnLoad(const resLock&) {
  SetFocusable(true);
  mReload = true;
  mOff = GetFloat(PROP_VALUE) == 0.0f;
  mOn = !mOff;
}

bool CToggleButton_v2::OnTouchDown(s32, s32, const void*) {
  mPressed = true;
  // Any value but exactly 1 (a half-way 0.5 too) switches on; the change lands at once.
  mOn = GetAnimatedFloat(PROP_VALUE) != 1.0f;
  mOff = !mOn;
  SetFloat(PROP_VALUE, mOn ? 1.0f : 0.0f);
  return true;
}

bool CToggleButton_v2::OnTouchUp(s32, s32, const void*) {
  mPressed = false;
  return false;
}

void CToggleButton_v2::Draw(const guiCanvas& canvas) {
  canvas.Clear();
  if (mReload) {
    mBackground = GetSprite(GetResFileId(PROP_BACKGROUND));
    mFileOn = GetSprite(GetResFileId(PROP_FILE_ON));
    mFileOff = GetSprite(GetResFileId(PROP_FILE_OFF));
    mReload = false;
  }
  const float w = GetFloat(PROP_BACK_WIDTH), h = GetFloat(PROP_BACK_HEIGHT);
  canvas.DrawSpriteRect(0.0f, 0.0f, mBackground, w != 0.0f ? w : mBackground.mWidth,
                        h != 0.0f ? h : mBackground.mHeight, kWhite, 0.0f);
  const gfxGuiSpriteDesc& shown = (mOff && !mOn) ? mFileOn : mFileOff;
  canvas.DrawSpriteAt(GetFloat(PROP_X_OFFSET), GetFloat(PROP_Y_OFFSET), shown, kWhite, 0.0f);
}

}  // namespace qoz::game
