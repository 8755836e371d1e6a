#pragma once
// Style settings shared by the widgets that draw text and framed rectangles: the tables that turn
// layout keys into alignments, text effects and frame styles, tolerant readers of layout values, the
// framed-rectangle drawing (border, bevel or glow around a plain or gradient fill) and the nine-slice
// frame that stretches one small picture into a panel of any size.
#include "gfx/api/CGuiSprite.h"
#include "numeric/GColor.h"
#include "qot/strings/HashString.h"
#include "res/resLock.h"

namespace qoz::gui {

class CCanvas;

enum ETextAlign : s32 { kAlignLeft = 0, kAlignCentre = 1, kAlignRight = 2 };
enum EFrameStyle : s32 {
  kFramePlain = 0,
  kFrameRaised = 1,
  kFrameSunken = 2,
  kFrameHorizontal = 3,
  kFrameVertical = 4,
  kFrameVerticalGradient = 5,
  kFrameGlow = 0x100,  // a bit: glow around the frame, the low byte the bevel kind
};

// "left" 0, "right" 2, anything else centre.
s32 ParseAlignment(const qot::HashStringNS& key);
// "none" 0, "stroke" 1, "strong" 2, "blur" 3, "glow" 4, "bigstroke" 5, "shadow" 6, anything else 0.
s32 ParseTextEffect(const qot::HashStringNS& key);
// "plain" 0 ... "verticalgradient" 5, "glow" 256, "horizontalglow" 259, anything else 0.
s32 ParseFrameStyle(const qot::HashStringNS& key);

// An id or string cell's text, else the default.
const char* ReadText(const resLock& value, const char* def);
// Numbers convert; an id is 1 when it is "true", else 0; anything else gives the default.
float ReadFloat(const resLock& value, float def);
s32 ReadInt(const resLock& value, s32 def);
// Truncated toward zero; beyond the integer range it saturates and NaN gives 0, where a plain
// conversion would be undefined.
s32 SaturateToInt(float v);
// An id is true when it is "true"; any other cell when its unsigned value is not 0.
bool ReadBool(const resLock& value, bool def);
// Layout colours are written 0 to 255.
GColor<float> ReadColor(const resLock& value, const GColor<float>& def);

struct TFrame {
  s32 mX = 0, mY = 0, mWidth = 0, mHeight = 0;
  s32 mBorder = 0;
  s32 mBevel = 0;
  GColor<float> mFill, mBorderColour, mLight, mDark;
  s32 mStyle = kFramePlain;
};
void DrawFrame(CCanvas& canvas, const TFrame& frame);

// One picture cut 3 x 3 by a corner width and height: corners keep their size, edges stretch along
// one direction, the centre along both.
class gui9Patch {
 public:
  void Build(const gfxGuiSpriteDesc& source, float cornerWidth, float cornerHeight);
  // Draws the frame w x h with its top-left corner at the canvas origin.
  void Draw(CCanvas& canvas, float w, float h, float r, float g, float b, float alpha) const;
  const gfxGuiSpriteDesc& GetPiece(u32 i) const { return mPieces[i]; }

 private:
  gfxGuiSpriteDesc mPieces[9];
  float mW = 0.0f, mH = 0.0f;
  float mA = 0.0f, mB = 0.0f;
};

}  // namespace qoz::gui
