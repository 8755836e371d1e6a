#include "gui/GuiStyle.h"

#include "gui/CCanvas.h"
#include "res/EType.h"

namespace qoz::gui {

namespace {

struct TKey {
  const char* mName;
  s32 mValue;
};

// Looked up by text: few keys, read once per layout entry.
s32 Parse(const qot::HashStringNS& key, const TKey* table, u32 n, s32 def) {
  if (key.IsEmpty()) return def;
  for (u32 i = 0; i < n; ++i)
    if (key == qot::HashStringNS(table[i].mName)) return table[i].mValue;
  return def;
}

bool IsTrue(const resLock& value) { return value.GetId() == qot::HashStringNS("true"); }

}  // namespace

s32 ParseAlignment(const qot::HashStringNS& key) {
  static const TKey kKeys[] = {{"left", kAlignLeft}, {"right", kAlignRight}};
  return Parse(key, kKeys, 2, kAlignCentre);
}

s32 ParseTextEffect(const qot::HashStringNS& key) {
  static const TKey kKeys[] = {{"none", 0}, {"stroke", 1}, {"strong", 2},   {"blur", 3},
                               {"glow", 4}, {"bigstroke", 5}, {"shadow", 6}};
  return Parse(key, kKeys, 7, 0);
}

s32 ParseFrameStyle(const qot::HashStringNS& key) {
  static const TKey kKeys[] = {{"plain", kFramePlain},
                               {"raised", kFrameRaised},
                               {"sunken", kFrameSunken},
                               {"horizontal", kFrameHorizontal},
                               {"vertical", kFrameVertical},
                               {"verticalgradient", kFrameVerticalGradient},
                               {"glow", kFrameGlow},
                               {"horizontalglow", kFrameGlow | kFrameHorizontal}};
  return Parse(key, kKeys, 8, kFramePlain);
}

const char* ReadText(const resLock& value, const char* def) {
  switch (value.GetType()) {
    case res::TYPE_ID: return value.GetId().c_str();
    case res::TYPE_STRING: return value.GetString();
    default: return def;
  }
}

float ReadFloat(const resLock& value, float def) {
  switch (value.GetType()) {
    case res::TYPE_UINT: return float(value.GetUInt());
    case res::TYPE_INT: return float(value.GetInt());
    case res::TYPE_FLOAT: return value.GetFloat();
    case res::TYPE_ID: return IsTrue(value) ? 1.0f : 0.0f;
    default: return def;
  }
}

s32 ReadInt(const resLock& value, s32 def) {
  switch (value.GetType()) {
    case res::TYPE_UINT: return value.GetInt();
    case res::TYPE_INT: return value.GetInt();
    case res::TYPE_FLOAT: {
      const float f = value.GetFloat();
      return f == f ? SaturateToInt(f) : def;
    }
    case res::TYPE_ID: return IsTrue(value) ? 1 : 0;
    default: return def;
  }
}

s32 SaturateToInt(float v) {
  if (!(v == v)) return 0;
  if (v >= 2147483520.0f) return 0x7FFFFFFF;
  if (v <= -2147483648.0f) return s32(-0x7FFFFFFF - 1);
  return s32(v);
}

bool ReadBool(const resLock& value, bool def) {
  if (!value.IsValid()) return def;
  if (value.GetType() == res::TYPE_ID) return IsTrue(value);
  return value.GetUInt() != 0;
}

GColor<float> ReadColor(const resLock& value, const GColor<float>& def) {
  const GVec4<float> v = value.AsVec4(GVec4<float>(def.r * 255.0f, def.g * 255.0f, def.b * 255.0f, def.a * 255.0f));
  return GColor<float>(v.x / 255.0f, v.y / 255.0f, v.z / 255.0f, v.w / 255.0f);
}

void DrawFrame(CCanvas& canvas, const TFrame& frame) {
  float x = float(frame.mX), y = float(frame.mY), w = float(frame.mWidth), h = float(frame.mHeight);
  s32 border = frame.mBorderColour.a == 0.0f ? 0 : frame.mBorder;
  s32 bevel = (frame.mLight.a == 0.0f && frame.mDark.a == 0.0f) ? 0 : frame.mBevel;
  s32 style = frame.mStyle;
  if (style & kFrameGlow) {
    style &= ~kFrameGlow;
    const s32 n = bevel + 3;
    const float hh = float(n);
    const float L = x - hh, T = y - hh, W = w + 2 * hh - 1, H = h + 2 * hh - 1;
    const GColor<float> glow(frame.mLight.r, frame.mLight.g, frame.mLight.b, frame.mLight.a / (4.0f * hh));
    float f = 0.25f;
    for (s32 i = 0; i < n && n > 0; ++i, f *= 1.5f) {
      const float G = float(s32(hh * f + 0.5f));
      canvas.DrawRect(L + hh - G, T + G, W - 2 * hh + 2 * G, hh - G, glow);
      canvas.DrawRect(L + hh - G, T + H - hh, W - 2 * hh + 2 * G, hh - G, glow);
      canvas.DrawRect(L + hh - G, T + hh, G, H - 2 * hh, glow);
      canvas.DrawRect(L + W - hh, T + hh, G, H - 2 * hh, glow);
    }
    bevel = 0;
  }
  if (border > 0) {
    const float b = float(border);
    canvas.DrawRect(x, y, w, b, frame.mBorderColour);
    canvas.DrawRect(x, y + b, b, h - 2 * b, frame.mBorderColour);
    canvas.DrawRect(x + w - b, y + b, b, h - 2 * b, frame.mBorderColour);
    canvas.DrawRect(x, y + h - b, w, b, frame.mBorderColour);
    x += b, y += b, w -= 2 * b, h -= 2 * b;
  }
  if (bevel > 0 && style >= kFrameRaised && style <= kFrameVertical) {
    const float v = float(bevel);
    const bool raised = style != kFrameSunken;
    const GColor<float>& first = raised ? frame.mLight : frame.mDark;   // top and left
    const GColor<float>& second = raised ? frame.mDark : frame.mLight;  // right and bottom
    if (style != kFrameVertical) canvas.DrawRect(x, y, w, v, first);
    if (style != kFrameHorizontal) canvas.DrawRect(x, y + v, v, h - 2 * v, first);
    if (style != kFrameHorizontal) canvas.DrawRect(x + w - v, y + v, v, h - 2 * v, second);
    if (style != kFrameVertical) canvas.DrawRect(x, y + h - v, w, v, second);
    x += v, y += v, w -= 2 * v, h -= 2 * v;
  }
  if (frame.mFill.a > 0.0f) {
    if (style == kFrameVerticalGradient) canvas.DrawGradientRect(x, y, w, h, CCanvas::kGradientTopToBottom, frame.mFill);
    else canvas.DrawRect(x, y, w, h, frame.mFill);
  }
}

// ---- gui9Patch ----

void gui9Patch::Build(const gfxGuiSpriteDesc& source, float cornerWidth, float cornerHeight) {
  mW = source.mWidth, mH = source.mHeight, mA = cornerWidth, mB = cornerHeight;
  // Pieces are cut inside the picture whatever the corner sizes: a corner beyond it (or below zero)
  // would read the texels next to it in an atlas.
  const auto inside = [](float v, float side) { return v > 0.0f ? (v < side ? v : (side > 0.0f ? side : 0.0f)) : 0.0f; };
  const float a = inside(mA, mW), b = inside(mB, mH);
  const float xs[3] = {0.0f, a, mW - a}, ws[3] = {a, mW - 2 * a, a};
  const float ys[3] = {0.0f, b, mH - b}, hs[3] = {b, mH - 2 * b, b};
  // Pieces cut from the source's own texture rectangle, which may itself lie inside an atlas.
  const float du = mW > 0.0f ? (source.mU1 - source.mU0) / mW : 0.0f;
  const float dv = mH > 0.0f ? (source.mV1 - source.mV0) / mH : 0.0f;
  for (u32 row = 0; row < 3; ++row)
    for (u32 col = 0; col < 3; ++col) {
      gfxGuiSpriteDesc& p = mPieces[row * 3 + col];
      p = gfxGuiSpriteDesc();
      p.mTexture = source.mTexture;
      p.mWidth = ws[col] > 0.0f ? ws[col] : 0.0f;
      p.mHeight = hs[row] > 0.0f ? hs[row] : 0.0f;
      p.mU0 = source.mU0 + xs[col] * du;
      p.mU1 = source.mU0 + (xs[col] + p.mWidth) * du;
      p.mV0 = source.mV0 + ys[row] * dv;
      p.mV1 = source.mV0 + (ys[row] + p.mHeight) * dv;
    }
}

void gui9Patch::Draw(CCanvas& canvas, float w, float h, float r, float g, float b, float alpha) const {
  // The middle column and row take what the corners leave: (w - 2a) is the middle piece's width
  // scaled by (w - 2a) / (W - 2a), without dividing by zero when the corners fill the picture.
  const float widths[3] = {mA, w - 2 * mA, mA};
  const float heights[3] = {mB, h - 2 * mB, mB};
  const GColor<float> colour(r, g, b, alpha);
  float y = 0.0f;
  for (u32 row = 0; row < 3; ++row) {
    float x = 0.0f;
    for (u32 col = 0; col < 3; ++col) {
      const gfxGuiSpriteDesc& p = mPieces[row * 3 + col];
      if (p.mWidth > 0.0f && p.mHeight > 0.0f && widths[col] > 0.0f && heights[row] > 0.0f)
        canvas.DrawSpriteRect(x, y, p, widths[col], heights[row], colour, 0.0f);
      x += widths[col];
    }
    y += heights[row];
  }
}

}  // namespace qoz::gui
