#pragma once
// What the game's own controls read from their layouts as names (text alignment, text effect, box
// style) and the two framings they share: the styled box (border, bevel or glow, then a solid or
// gradient fill) and the nine-slice frame cut from one picture in equal thirds. Parsers never fail:
// a name they do not know gives the default.
#include "gfx/api/CGuiSprite.h"
#include "gui/guiAPI.h"
#include "numeric/GColor.h"
#include "qot/strings/HashString.h"

namespace qoz::game {

enum ETextAlign : s32 { TEXT_ALIGN_LEFT = 0, TEXT_ALIGN_CENTER = 1, TEXT_ALIGN_RIGHT = 2 };
enum ETextVAlign : s32 { TEXT_VALIGN_TOP = 0, TEXT_VALIGN_MIDDLE = 1, TEXT_VALIGN_BOTTOM = 2 };
// The codes the GUI's text generator takes; no name gives 4.
enum ETextEffect : s32 {
  TEXT_EFFECT_NONE = 0,
  TEXT_EFFECT_STROKE = 1,
  TEXT_EFFECT_STRONG = 2,
  TEXT_EFFECT_BLUR = 3,
  TEXT_EFFECT_BIGSTROKE = 5,
  TEXT_EFFECT_SHADOW = 6,
};
// The low byte is the bevel or fill kind; BOX_STYLE_GLOW is a flag on top of it.
enum EBoxStyle : s32 {
  BOX_STYLE_PLAIN = 0,
  BOX_STYLE_RAISED = 1,
  BOX_STYLE_SUNKEN = 2,
  BOX_STYLE_HORIZONTAL = 3,
  BOX_STYLE_VERTICAL = 4,
  BOX_STYLE_VERTICAL_GRADIENT = 5,
  BOX_STYLE_HORIZONTAL_GRADIENT = 6,
  BOX_STYLE_GLOW = 0x100,
};

// "left" 0, "right" 2, anything else (the empty name too) centred.
ETextAlign ParseTextAlign(const qot::HashStringNS& name);
// "middle" 1, "bottom" 2, anything else at the top.
ETextVAlign ParseTextVAlign(const qot::HashStringNS& name);
// "glow" is the stroke's code.
ETextEffect ParseTextEffect(const qot::HashStringNS& name);
// "glow" is a plain box with a glow; "horizontalglow" 0x103.
s32 ParseBoxStyle(const qot::HashStringNS& name);

// Whether a sprite has a texture to draw (an empty file name or a file that did not load has none).
inline bool IsLoaded(const gfxGuiSpriteDesc& sprite) { return !sprite.mTexture.IsEmpty(); }

// The text of the key in the GUI's current language; the key itself without a translation service or
// a translation (null gives "").
const char* TranslateGuiText(const char* key);

struct TStyledBox {
  s32 mX = 0;
  s32 mY = 0;
  s32 mWidth = 0;
  s32 mHeight = 0;
  s32 mBorderWidth = 0;
  s32 mBevelWidth = 0;  // also the base of the glow's size
  GColor<float> mFill = GColor<float>(0, 0, 0, 0);
  GColor<float> mBorder = GColor<float>(0, 0, 0, 0);
  GColor<float> mLight = GColor<float>(0, 0, 0, 0);  // light bevel edges and the glow
  GColor<float> mDark = GColor<float>(0, 0, 0, 0);
  s32 mStyle = BOX_STYLE_PLAIN;
};

// The glow around the box, the border (the box shrinks by it), the bevel of styles 1 to 4 (it shrinks
// again) and the fill: a gradient for styles 5 and 6, solid otherwise.
void DrawStyledBox(const guiCanvas& canvas, TStyledBox box);
// The sprite cut into a 3 x 3 grid of equal thirds: corners at their natural size, the edges and the
// centre stretched between them unless only the corners are asked for.
void DrawNineSlice(const guiCanvas& canvas, float x, float y, float width, float height, const gfxGuiSpriteDesc& sprite,
                   bool cornersOnly);

}  // namespace qoz::game
