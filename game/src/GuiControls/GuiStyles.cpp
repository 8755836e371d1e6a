#include "GuiControls/GuiStyles.h"

#include "gui/CCanvas.h"
#include "gut/GuiServices.h"

namespace qoz::game {
namespace {

using NS = qot::HashStringNS;

struct TName {
  const char* mText;
  s32 mValue;
};

// Interned on each call: a handful of names, read when a control loads or draws, and nothing static
// outlives the string tables.
s32 Lookup(const NS& name, const TName* table, u32 count, s32 missing) {
  if (name.IsEmpty()) return missing;
  for (u32 i = 0; i < count; ++i)
    if (name == NS(table[i].mText)) return table[i].mValue;
  return missing;
}

// The canvas's gradient kinds used by the two gradient fills.
constexpr u32 kGradientHorizontal = gui::CCanvas::kGradientLeftToRight;
constexpr u32 kGradientVertical = gui::CCanvas::kGradientBottomToTop;

// A glow of more rings than this would only spend time: each ring adds light alpha / (4 x rings), and
// no layout asks for a bevel of hundreds of pixels.
constexpr s64 kMaxGlowRings = 256;
// Beyond this a strip reaches past any screen; it also keeps the ring's float in the integer range.
constexpr float kMaxGlowReach = 16777216.0f;

// Strips of no area are left out: a negative size would draw the strip mirrored over the box.
void Strip(const guiCanvas& canvas, s64 x, s64 y, s64 width, s64 height, const GColor<float>& colour) {
  if (width <= 0 || height <= 0) return;
  canvas.DrawRect(float(x), float(y), float(width), float(height), colour);
}

}  // namespace

ETextAlign ParseTextAlign(const NS& name) {
  static constexpr TName kNames[] = {{"left", TEXT_ALIGN_LEFT}, {"right", TEXT_ALIGN_RIGHT}};
  return ETextAlign(Lookup(name, kNames, 2, TEXT_ALIGN_CENTER));
}

ETextVAlign ParseTextVAlign(const NS& name) {
  static constexpr TName kNames[] = {{"middle", TEXT_VALIGN_MIDDLE}, {"bottom", TEXT_VALIGN_BOTTOM}};
  return ETextVAlign(Lookup(name, kNames, 2, TEXT_VALIGN_TOP));
}

ETextEffect ParseTextEffect(const NS& name) {
  static constexpr TName kNames[] = {{"none", TEXT_EFFECT_NONE},     {"stroke", TEXT_EFFECT_STROKE},
                                     {"glow", TEXT_EFFECT_STROKE},   {"strong", TEXT_EFFECT_STRONG},
                                     {"blur", TEXT_EFFECT_BLUR},     {"bigstroke", TEXT_EFFECT_BIGSTROKE},
                                     {"shadow", TEXT_EFFECT_SHADOW}};
  return ETextEffect(Lookup(name, kNames, 7, TEXT_EFFECT_NONE));
}

s32 ParseBoxStyle(const NS& name) {
  static constexpr TName kNames[] = {{"plain", BOX_STYLE_PLAIN},
                                     {"raised", BOX_STYLE_RAISED},
                                     {"sunken", BOX_STYLE_SUNKEN},
                                     {"horizontal", BOX_STYLE_HORIZONTAL},
                                     {"vertical", BOX_STYLE_VERTICAL},
                                     {"verticalgradient", BOX_STYLE_VERTICAL_GRADIENT},
                                     {"horizontalgradient", BOX_STYLE_HORIZONTAL_GRADIENT},
                                     {"glow", BOX_STYLE_GLOW},
                                     {"horizontalglow", BOX_STYLE_GLOW | BOX_STYLE_HORIZONTAL}};
  return Lookup(name, kNames, 9, BOX_STYLE_PLAIN);
}

void DrawStyledBox(const guiCanvas& canvas, TStyledBox box) {
  // Wide arithmetic: sizes from data may sit anywhere in the 32-bit range.
  s64 x = box.mX, y = box.mY, w = box.mWidth, h = box.mHeight;
  s64 border = box.mBorder.a == 0.0f ? 0 : box.mBorderWidth;
  s64 bevel = (box.mLight.a == 0.0f && box.mDark.a == 0.0f) ? 0 : box.mBevelWidth;
  s32 style = box.mStyle;

  if (style & BOX_STYLE_GLOW) {
    style &= ~BOX_STYLE_GLOW;
    s64 g = bevel + 3;
    if (g > kMaxGlowRings) g = kMaxGlowRings;
    const GColor<float> glow(box.mLight.r, box.mLight.g, box.mLight.b, box.mLight.a / (4.0f * float(g)));
    float growth = 1.0f;
    for (s64 k = 0; k < g; ++k, growth *= 1.5f) {
      float reach = float(g) * 0.25f * growth + 0.5f;
      if (!(reach < kMaxGlowReach)) reach = kMaxGlowReach;
      const s64 f = s64(reach);
      Strip(canvas, x - f, y - g + f, w - 1 + 2 * f, g - f, glow);  // top
      Strip(canvas, x - f, y + h - 1, w - 1 + 2 * f, g - f, glow);  // bottom
      Strip(canvas, x - f, y, f, h - 1, glow);                      // left
      Strip(canvas, x + w - 1, y, f, h - 1, glow);                  // right
    }
    bevel = 0;
  }

  if (border > 0) {
    Strip(canvas, x, y, w, border, box.mBorder);
    Strip(canvas, x, y + border, border, h - 2 * border, box.mBorder);
    Strip(canvas, x + w - border, y + border, border, h - 2 * border, box.mBorder);
    Strip(canvas, x, y + h - border, w, border, box.mBorder);
    x += border, y += border, w -= 2 * border, h -= 2 * border;
  }

  const s32 kind = style & 0xFF;
  if (bevel > 0 && kind >= BOX_STYLE_RAISED && kind <= BOX_STYLE_VERTICAL) {
    const s64 v = bevel;
    // Raised and the two single-axis styles light the top and left; sunken swaps the colours.
    const GColor<float>& lead = kind == BOX_STYLE_SUNKEN ? box.mDark : box.mLight;
    const GColor<float>& trail = kind == BOX_STYLE_SUNKEN ? box.mLight : box.mDark;
    switch (kind) {
      case BOX_STYLE_RAISED:
      case BOX_STYLE_SUNKEN:
        Strip(canvas, x, y, w, v, lead);
        Strip(canvas, x, y + v, v, h - 2 * v, lead);
        Strip(canvas, x + w - v, y + v, v, h - 2 * v, trail);
        Strip(canvas, x, y + h - v, w, v, trail);
        break;
      case BOX_STYLE_HORIZONTAL:
        Strip(canvas, x, y, w, v, lead);
        Strip(canvas, x, y + h - v, w, v, trail);
        break;
      default:  // vertical
        Strip(canvas, x, y, v, h, lead);
        Strip(canvas, x + w - v, y, v, h, trail);
        break;
    }
    x += v, y += v, w -= 2 * v, h -= 2 * v;
  }

  if (box.mFill.a > 0.0f && w > 0 && h > 0) {
    if (kind == BOX_STYLE_VERTICAL_GRADIENT)
      canvas.DrawGradientRect(float(x), float(y), float(w), float(h), kGradientVertical, box.mFill);
    else if (kind == BOX_STYLE_HORIZONTAL_GRADIENT)
      canvas.DrawGradientRect(float(x), float(y), float(w), float(h), kGradientHorizontal, box.mFill);
    else
      canvas.DrawRect(float(x), float(y), float(w), float(h), box.mFill);
  }
}

void DrawNineSlice(const guiCanvas& canvas, float x, float y, float width, float height, const gfxGuiSpriteDesc& sprite,
                   bool cornersOnly) {
  const float cw = sprite.mWidth / 3.0f, ch = sprite.mHeight / 3.0f;
  const float du = (sprite.mU1 - sprite.mU0) / 3.0f, dv = (sprite.mV1 - sprite.mV0) / 3.0f;
  const GColor<float> white(1, 1, 1, 1);
  // Column and row c of the grid: where it lands and how big it is drawn.
  const float xs[3] = {x, x + cw, x + width - cw}, ws[3] = {cw, width - 2 * cw, cw};
  const float ys[3] = {y, y + ch, y + height - ch}, hs[3] = {ch, height - 2 * ch, ch};
  for (u32 row = 0; row < 3; ++row) {
    for (u32 col = 0; col < 3; ++col) {
      const bool corner = row != 1 && col != 1;
      if (cornersOnly && !corner) continue;
      if (!(ws[col] > 0.0f) || !(hs[row] > 0.0f)) continue;
      gfxGuiSpriteDesc piece = sprite;
      piece.mWidth = cw;
      piece.mHeight = ch;
      piece.mOffsetX = 0.0f;
      piece.mOffsetY = 0.0f;
      piece.mU0 = sprite.mU0 + du * float(col);
      piece.mU1 = piece.mU0 + du;
      piece.mV0 = sprite.mV0 + dv * float(row);
      piece.mV1 = piece.mV0 + dv;
      canvas.DrawSpriteRect(xs[col], ys[row], piece, ws[col], hs[row], white, 0.0f);
    }
  }
}

const char* TranslateGuiText(const char* key) {
  if (!key) return "";
  const gui::CTranslate* translate = guiAPI::Get().GetTranslate();
  const char* text = translate ? translate->Translate(key) : nullptr;
  return text && *text ? text : key;
}

}  // namespace qoz::game
