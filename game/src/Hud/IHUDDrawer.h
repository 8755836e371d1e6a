#pragma once
// How HUD elements draw: positions and sizes in the HUD's design coordinates, colours as four floats
// 0 to 1, angles in radians. The HUD carpet implements it (Hud/CHUDCarpet.h); every sprite drawn goes
// into the HUD's one sprite batch. Font indexes name the HUD's number fonts; a bad one draws nothing.
#include "gfx/api/CGuiSprite.h"
#include "numeric/GColor.h"
#include "numeric/GVec.h"
#include "qot/strings/HashString.h"
#include "qot/types.h"

namespace qoz::game {

class IHUDDrawer {
 public:
  virtual ~IHUDDrawer() = default;

  virtual void GetAtlasName(qot::HashStringNS& out) const = 0;
  virtual void GetAlternateAtlasName(qot::HashStringNS& out) const = 0;
  virtual float GetAlternateAtlasScale() const = 0;
  virtual void DrawSprite(const GVec2<float>& position, const gfxGuiSpriteDesc& sprite, const GColor<float>& colour,
                          float angle, const GVec2<float>& scale, float textureRotation) = 0;
  virtual void DrawSpriteClipped(const GVec2<float>& clipMin, const GVec2<float>& clipMax,
                                 const GVec2<float>& position, const gfxGuiSpriteDesc& sprite,
                                 const GColor<float>& colour) = 0;
  virtual void FillRect(const GVec2<float>& position, s32 width, s32 height, const GColor<float>& colour) = 0;
  // The width drawn.
  virtual float DrawNumber(const GVec2<float>& position, s32 value, const GColor<float>& colour, s32 font, s32 digits,
                           bool twoDigits) = 0;
  // Only the characters "0123456789-/:+" are drawn; others are skipped.
  virtual float DrawString(const GVec2<float>& position, const char* text, const GColor<float>& colour, s32 font) = 0;
  // ':' when colon, else '/'.
  virtual float DrawSeparator(const GVec2<float>& position, const GColor<float>& colour, s32 font, bool colon) = 0;
  // The text rendered by the GUI's text generator with a GUI font slot (effect 1: outlined).
  virtual void MakeTextSprite(gfxGuiSpriteDesc& out, const char* text, s32 width, s32 guiFont, s32 effect,
                              s32* outSize) = 0;
  virtual s32 GetFontLineHeight(s32 font) const = 0;
  virtual s32 GetFontId(s32 font) const = 0;
  virtual void SetAlpha(float alpha) = 0;
  virtual void MeasureNumber(GVec2<float>& out, s32 value, s32 font, s32 digits, bool twoDigits) const = 0;
  virtual void MeasureString(GVec2<float>& out, const char* text, s32 font) const = 0;
  virtual GVec2<float> GetReferenceResolution() const = 0;
  virtual GVec2<float> GetScale() const = 0;
  virtual float GetReferenceDpi() const = 0;
  virtual float GetDpiScale() const = 0;
  // The sprite as a pie filled clockwise from twelve o'clock (fill 0 to 1); invert draws the rest.
  virtual void DrawQuesito(float x, float y, const gfxGuiSpriteDesc& sprite, float width, float height, float fill,
                           bool invert) = 0;
  virtual void SetSpriteMode(s32 mode) = 0;
};

}  // namespace qoz::game
