#include "Hud/CHUDCarpet.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "Data/CDeviceProfiles.h"
#include "Hud/CHUDElement.h"
#include "gfx/api/CAPI.h"
#include "gfx/api/CGui.h"
#include "gfx/api/CGuiSpriteBatch.h"
#include "gfx/api/GuiHandles.h"
#include "gui/CText.h"
#include "gui/guiAPI.h"
#include "qot/mem/CreateObjects.h"
#include "qot/tick/Screen.h"
#include "res/EType.h"
#include "res/resFileId.h"

namespace qoz::game {

namespace {

using V2 = GVec2<float>;

constexpr const char kGlyphChars[] = "0123456789-/:+";
constexpr s32 kGlyphCount = 14;
constexpr s32 kGlyphMinus = 10;
constexpr s32 kGlyphSlash = 11;
constexpr s32 kGlyphColon = 12;
constexpr float kTextFontAdvance = 1.4f;
// The GUI's purge answers how many entries went; a cache that keeps answering stops here.
constexpr u32 kMaxPurgePasses = 64;
// A HUD has a few number fonts; each costs fourteen glyphs (a text font fourteen rendered textures),
// so a damaged "Fonts" of a million entries is cut here.
constexpr u32 kMaxFonts = 64;

s32 GlyphIndex(char c) {
  for (s32 i = 0; i < kGlyphCount; ++i)
    if (kGlyphChars[i] == c) return i;
  return -1;
}

bool Positive(float v) { return std::isfinite(v) && v > 0.0f; }

}  // namespace

class CHUDCarpet::Data final : public IHUDDrawer {
 public:
  struct TFontData {
    s32 mFontNumber = -1;  // a sprite font has none
    gfxGuiSpriteDesc mGlyphs[kGlyphCount];
    s32 mLineHeight = 0;
    float mAdvanceDivisor = 1.0f;
  };

  Data() {
    mVirtualSize = V2(float(qot::GetVirtualWidth()), float(qot::GetVirtualHeight()));
    const CDeviceProfiles* profiles = CDeviceProfiles::Get();
    mDeviceDpi = profiles ? profiles->GetScreenDpi() : 0.0f;
    if (!std::isfinite(mDeviceDpi) || mDeviceDpi < 0.0f) mDeviceDpi = 0.0f;
    mDesignResolution = mVirtualSize;
    mDesignDpi = std::trunc(mDeviceDpi);
  }
  ~Data() override { ReleaseFonts(); }

  // ---- loading ----
  void Load(const resLock& hud) {
    // A resolution with a component that is not above 0 would divide by it: the screen's size stands.
    V2 resolution = hud.DictFind("resolution").AsVec2(mVirtualSize);
    if (!Positive(resolution.x) || !Positive(resolution.y)) resolution = mVirtualSize;
    mDesignResolution = resolution;
    mScale.x = Positive(resolution.x) && Positive(mVirtualSize.x) ? mVirtualSize.x / resolution.x : 1.0f;
    mScale.y = Positive(resolution.y) && Positive(mVirtualSize.y) ? mVirtualSize.y / resolution.y : 1.0f;

    const resLock dpi = hud.DictFind("dpi");
    mDesignDpi = dpi.IsValid() ? float(dpi.AsInt(s32(std::trunc(mDeviceDpi)))) : std::trunc(mDeviceDpi);
    mDpiScale = mDesignDpi > 0.0f && mDeviceDpi > 0.0f ? mDeviceDpi / mDesignDpi : 1.0f;

    if (!mBatch) {
      const gfxGui gui = gfx::CAPI::IsAvailable() ? gfx::CAPI::GetGui() : gfxGui();
      mBatch = gui.CreateSpriteBatch(qot::HashStringNS("HUDSpriteBatchObj"));
      mLayer = gui.FindLayer(qot::HashStringNS("HUD"));
      if (mBatch) mLayer.AddObject(mBatch);
    }
    mBatch.SetSpriteMode(1);

    if (guiAPI::IsAvailable()) {
      const guiAPI gui = guiAPI::Get();
      const resFileId atlas = hud.DictFind("atlas").AsFileId(resFileId());
      if (!atlas.IsEmpty() && gui.AddAtlas(atlas)) mAtlasName = atlas.GetNameId();
      const resFileId alternate = hud.DictFind("alternate_atlas").AsFileId(resFileId());
      if (!alternate.IsEmpty() && gui.AddAtlas(alternate)) {
        mAlternateAtlasName = alternate.GetNameId();
        const float scale = hud.DictFind("alternate_atlas_scale").AsFloat(1.0f);
        mAlternateAtlasScale = std::isfinite(scale) ? scale : 1.0f;
      }
      mPixel = gui.GetPixelTexture();
    }
    InitNumberSprites(hud.DictFind("Fonts"));
  }

  void InitNumberSprites(const resLock& fonts) {
    ReleaseFonts();
    const u32 listed = fonts.GetType() == res::TYPE_ARRAY ? fonts.GetSize() : 0;
    const u32 count = listed < kMaxFonts ? listed : kMaxFonts;
    if (count == 0) return;
    mFonts = cfg::CreateObjects<TFontData>(0, count);
    if (!mFonts) return;
    mFontCount = s32(count);
    for (u32 i = 0; i < count; ++i) {
      TFontData& font = mFonts[i];
      const resLock description = fonts.Item(i);
      if (description.GetType() == res::TYPE_DICT) {
        font.mAdvanceDivisor = 1.0f;
        const resLock sprites = description.DictFind("sprites");
        if (sprites.GetType() == res::TYPE_ARRAY && sprites.GetSize() > 13) {
          for (s32 j = 0; j < kGlyphCount; ++j) font.mGlyphs[j] = LoadSprite(sprites.Item(j));
          font.mLineHeight = s32(font.mGlyphs[0].mHeight);
        }
        continue;
      }
      font.mAdvanceDivisor = kTextFontAdvance;
      font.mFontNumber = description.GetType() == res::TYPE_UINT ? description.AsInt(-1) : -1;
      if (font.mFontNumber != -1) MakeTextGlyphs(font);
    }
  }

  void MakeTextGlyphs(TFontData& font) {
    if (guiAPI::IsAvailable()) {
      const guiAPI gui = guiAPI::Get();
      for (u32 pass = 0; pass < kMaxPurgePasses && gui.PurgeUnusedResources(0) > 0; ++pass) {
      }
    }
    font.mLineHeight = 0;
    for (s32 c = 0; c < kGlyphCount; ++c) {
      const char text[2] = {kGlyphChars[c], 0};
      s32 w = 0, h = 0, unused = 0;
      {
        guiTextGen plain(font.mFontNumber, text, 128, 128, 0, 0);
        plain.GetSize(w, unused);
      }
      guiTextGen outlined(font.mFontNumber, text, 128, 128, 0, 1);
      outlined.GetSize(unused, h);
      const gfxGuiSpriteDesc generated = outlined.GetSpriteDesc();
      if (h > font.mLineHeight) font.mLineHeight = h;
      font.mGlyphs[c] = gfxGuiSpriteDesc(generated.mTexture, 0.0f, 0.0f, std::round(kTextFontAdvance * float(w)),
                                         float(font.mLineHeight));
    }
  }

  // A file-id cell names the sprite; anything else is read as a file id whose empty folder is the
  // atlas's.
  gfxGuiSpriteDesc LoadSprite(const resLock& reference) const {
    if (!guiAPI::IsAvailable()) return gfxGuiSpriteDesc();
    if (reference.GetType() == res::TYPE_FILEID) return guiAPI::Get().GetSprite(reference.GetFileId());
    return guiAPI::Get().GetSprite(HUDSpriteFile(reference, mAtlasName));
  }

  void ReleaseFonts() {
    cfg::DestroyObjects(0, mFonts);
    mFonts = nullptr;
    mFontCount = 0;
  }

  void BeginFrame() {
    mBatch.Clear();
    mBatch.SetSpriteMode(1);
  }

  void Shutdown() {
    if (guiAPI::IsAvailable()) {
      const guiAPI gui = guiAPI::Get();
      if (!mAtlasName.IsEmpty()) gui.RemoveAtlas(mAtlasName);
      if (!mAlternateAtlasName.IsEmpty()) gui.RemoveAtlas(mAlternateAtlasName);
    }
    mAtlasName = qot::HashStringNS();
    mAlternateAtlasName = qot::HashStringNS();
    if (mBatch) mLayer.RemoveObject(mBatch);
    mBatch = gfxGuiSpriteBatch();
    mLayer = gfxGuiLayer();
  }

  const TFontData* Font(s32 font) const { return font >= 0 && font < mFontCount ? &mFonts[font] : nullptr; }

  // ---- IHUDDrawer ----
  void GetAtlasName(qot::HashStringNS& out) const override { out = mAtlasName; }
  void GetAlternateAtlasName(qot::HashStringNS& out) const override { out = mAlternateAtlasName; }
  float GetAlternateAtlasScale() const override { return mAlternateAtlasScale; }

  void DrawSprite(const V2& position, const gfxGuiSpriteDesc& sprite, const GColor<float>& colour, float angle,
                  const V2& scale, float textureRotation) override {
    if (sprite.mTexture.IsEmpty()) return;
    const gfxGuiSprite drawn = mBatch.NewSprite();
    if (!drawn) return;
    GColor<float> c = colour;
    c.a *= mAlpha;
    const V2 at(position.x * mScale.x, position.y * mScale.y);
    if (!drawn.SetRotatedQuad(at, sprite, angle, c, V2(scale.x * mScale.x, scale.y * mScale.y))) return;
    drawn.SetUVRotation(textureRotation);
    mBatch.AddSprite(drawn);
  }

  void DrawSpriteClipped(const V2& clipMin, const V2& clipMax, const V2& position, const gfxGuiSpriteDesc& sprite,
                         const GColor<float>& colour) override {
    gfxGuiSpriteDesc s = sprite;
    const float left = position.x - s.mOffsetX, top = position.y - s.mOffsetY;
    const float w = s.mWidth, h = s.mHeight;
    if (w <= 0.0f || h <= 0.0f) return;
    const float du = (s.mU1 - s.mU0) / w, dv = (s.mV1 - s.mV0) / h;
    if (clipMin.x > left) {
      const float cut = clipMin.x - left;
      s.mWidth -= cut;
      s.mOffsetX -= cut;
      s.mU0 += cut * du;
    }
    if (left + w > clipMax.x) {
      const float cut = left + w - clipMax.x;
      s.mWidth -= cut;
      s.mU1 -= cut * du;
    }
    if (clipMin.y > top) {
      const float cut = clipMin.y - top;
      s.mHeight -= cut;
      s.mOffsetY -= cut;
      s.mV0 += cut * dv;
    }
    if (top + h > clipMax.y) {
      const float cut = top + h - clipMax.y;
      s.mHeight -= cut;
      s.mV1 -= cut * dv;
    }
    // Cut away whole: nothing is left to draw.
    if (s.mWidth <= 0.0f || s.mHeight <= 0.0f) return;
    DrawSprite(position, s, colour, 0.0f, V2(1.0f, 1.0f), 0.0f);
  }

  void FillRect(const V2& position, s32 width, s32 height, const GColor<float>& colour) override {
    DrawSprite(position, gfxGuiSpriteDesc(mPixel, float(width), float(height)), colour, 0.0f, V2(1.0f, 1.0f), 0.0f);
  }

  static s32 FormatAbs(char (&text)[32], s32 value, bool twoDigits) {
    const long long magnitude = value < 0 ? -static_cast<long long>(value) : value;
    const int n = std::snprintf(text, sizeof(text), twoDigits ? "%02lld" : "%lld", magnitude);
    return n < 0 ? 0 : (n > 31 ? 31 : n);
  }

  float DrawNumber(const V2& position, s32 value, const GColor<float>& colour, s32 font, s32 digits,
                   bool twoDigits) override {
    char text[32];
    const s32 length = FormatAbs(text, value, twoDigits);
    const TFontData* f = Font(font);
    if (!f) return 0.0f;
    const s32 padding = digits < 1 ? 0 : (digits - length > 0 ? digits - length : 0);
    GColor<float> c = colour;
    float x = position.x;
    const bool visible = colour.a * mAlpha > 0.0f;
    if (value < 0) {
      if (visible) DrawSprite(V2(x, position.y), f->mGlyphs[kGlyphMinus], c, 0.0f, V2(1.0f, 1.0f), 0.0f);
      x += f->mGlyphs[kGlyphMinus].mWidth;
    }
    x += float(padding) * f->mGlyphs[0].mWidth;
    for (s32 i = 0; i < length; ++i) {
      const gfxGuiSpriteDesc& glyph = f->mGlyphs[text[i] - '0'];
      if (visible) DrawSprite(V2(x, position.y), glyph, c, 0.0f, V2(1.0f, 1.0f), 0.0f);
      x += glyph.mWidth / f->mAdvanceDivisor;
    }
    return x - position.x - 1.0f;
  }

  float DrawString(const V2& position, const char* text, const GColor<float>& colour, s32 font) override {
    const TFontData* f = Font(font);
    if (!f || !text) return 0.0f;
    const bool visible = colour.a * mAlpha > 0.0f;
    float x = position.x;
    for (const char* p = text; *p; ++p) {
      const s32 g = GlyphIndex(*p);
      if (g < 0) continue;
      if (visible) DrawSprite(V2(x, position.y), f->mGlyphs[g], colour, 0.0f, V2(1.0f, 1.0f), 0.0f);
      x += f->mGlyphs[g].mWidth;
    }
    return x - position.x;
  }

  float DrawSeparator(const V2& position, const GColor<float>& colour, s32 font, bool colon) override {
    const TFontData* f = Font(font);
    if (!f) return 0.0f;
    const gfxGuiSpriteDesc& glyph = f->mGlyphs[colon ? kGlyphColon : kGlyphSlash];
    DrawSprite(position, glyph, colour, 0.0f, V2(1.0f, 1.0f), 0.0f);
    return glyph.mWidth / f->mAdvanceDivisor;
  }

  void MakeTextSprite(gfxGuiSpriteDesc& out, const char* text, s32 width, s32 guiFont, s32 effect,
                      s32* outSize) override {
    guiTextGen gen(guiFont, text ? text : "", width == 0 ? 1024 : width, 256, width != 0 ? 1 : 0, effect);
    out = gen.GetSpriteDesc();
    if (outSize) gen.GetSize(outSize[0], outSize[1]);
  }

  s32 GetFontLineHeight(s32 font) const override {
    const TFontData* f = Font(font);
    return f ? f->mLineHeight : 0;
  }
  s32 GetFontId(s32 font) const override {
    const TFontData* f = Font(font);
    return f ? f->mFontNumber : -1;
  }
  void SetAlpha(float alpha) override { mAlpha = alpha; }

  void MeasureNumber(V2& out, s32 value, s32 font, s32 digits, bool twoDigits) const override {
    out = V2(0.0f, 0.0f);
    char text[32];
    const s32 length = FormatAbs(text, value, twoDigits);
    const TFontData* f = Font(font);
    if (!f) return;
    const s32 padding = digits < 1 ? 0 : (digits - length > 0 ? digits - length : 0);
    float width = value < 0 ? f->mGlyphs[kGlyphMinus].mWidth : 0.0f;
    width += float(padding) * f->mGlyphs[0].mWidth;
    float height = padding > 0 ? f->mGlyphs[0].mHeight : 0.0f;
    for (s32 i = 0; i < length; ++i) {
      const gfxGuiSpriteDesc& glyph = f->mGlyphs[text[i] - '0'];
      width += glyph.mWidth;
      if (glyph.mHeight > height) height = glyph.mHeight;
    }
    out = V2(width - 1.0f, height);
  }

  void MeasureString(V2& out, const char* text, s32 font) const override {
    out = V2(0.0f, 0.0f);
    const TFontData* f = Font(font);
    if (!f || !text) return;
    for (const char* p = text; *p; ++p) {
      const s32 g = GlyphIndex(*p);
      if (g < 0) continue;
      out.x += f->mGlyphs[g].mWidth;
      if (f->mGlyphs[g].mHeight > out.y) out.y = f->mGlyphs[g].mHeight;
    }
  }

  V2 GetReferenceResolution() const override { return mDesignResolution; }
  V2 GetScale() const override { return mScale; }
  float GetReferenceDpi() const override { return mDesignDpi; }
  float GetDpiScale() const override { return mDpiScale; }

  void DrawQuesito(float x, float y, const gfxGuiSpriteDesc& sprite, float width, float height, float fill,
                   bool invert) override {
    static const float sSin[8] = {0, 1, 1, 1, 0, -1, -1, -1};
    static const float sCos[8] = {1, 1, 0, -1, -1, -1, 0, 1};
    if (sprite.mTexture.IsEmpty()) return;
    const float x0 = x - sprite.mOffsetX, y0 = y - sprite.mOffsetY;
    V2 points[8], uvs[8];
    for (u32 j = 0; j < 8; ++j) {
      points[j] = V2(x0 + width * 0.5f * (1.0f + sSin[j]), y0 + height * 0.5f * (1.0f - sCos[j]));
      uvs[j] = V2(sprite.mU0 + (sprite.mU1 - sprite.mU0) * 0.5f * (1.0f + sSin[j]),
                  sprite.mV0 + (sprite.mV1 - sprite.mV0) * 0.5f * (1.0f - sCos[j]));
    }
    const V2 centre(x0 + width * 0.5f, y0 + height * 0.5f);
    const V2 centreUV((sprite.mU0 + sprite.mU1) * 0.5f, (sprite.mV0 + sprite.mV1) * 0.5f);
    const auto screen = [this](const V2& p) { return V2(p.x * mScale.x, p.y * mScale.y); };
    const GVec4<float> clip(0.0f, 0.0f, mDesignResolution.x * mScale.x, mDesignResolution.y * mScale.y);
    for (u32 k = 0; k < 8; ++k) {
      const V2 a = points[k], b = points[(k + 1) % 8];
      const V2 ua = uvs[k], ub = uvs[(k + 1) % 8];
      const float r = fill - float(k) / 8.0f;
      const float t = r < 0.0f ? 0.0f : (r > 0.125f ? 1.0f : float(std::tan(2.0 * M_PI * double(r))));
      const V2 p(a.x + t * (b.x - a.x), a.y + t * (b.y - a.y));
      const V2 up(ua.x + t * (ub.x - ua.x), ua.y + t * (ub.y - ua.y));
      const gfxGuiSprite drawn = mBatch.NewSprite();
      if (!drawn) return;
      drawn.SetClippedQuad(screen(V2(x0, y0)), sprite, clip, GColor<float>(1, 1, 1, 1), V2(1.0f, 1.0f));
      drawn.SetUVRotation(0.0f);
      if (invert) {
        drawn.SetPositions(screen(p), screen(b), screen(centre), screen(centre));
        drawn.SetUVs(up, ub, centreUV, centreUV);
      } else {
        drawn.SetPositions(screen(a), screen(p), screen(centre), screen(centre));
        drawn.SetUVs(ua, up, centreUV, centreUV);
      }
      drawn.SetColor(GColor<float>(1, 1, 1, 1));
      mBatch.AddSprite(drawn);
    }
  }

  void SetSpriteMode(s32 mode) override { mBatch.SetSpriteMode(u32(mode)); }

  V2 mScale{1.0f, 1.0f};
  float mDpiScale = 1.0f;
  gfxGuiLayer mLayer;
  gfxGuiSpriteBatch mBatch;
  galTexture mPixel;
  TFontData* mFonts = nullptr;
  s32 mFontCount = 0;
  qot::HashStringNS mAtlasName;
  qot::HashStringNS mAlternateAtlasName;
  float mAlternateAtlasScale = 1.0f;
  // Everything drawn shows until an element fades it.
  float mAlpha = 1.0f;
  V2 mVirtualSize;
  V2 mDesignResolution;
  float mDeviceDpi = 0.0f;
  float mDesignDpi = 0.0f;
};

CHUDCarpet::CHUDCarpet() : mData(cfg::CreateObject<Data>(0)) {}

CHUDCarpet::~CHUDCarpet() { cfg::DestroyObject(0, mData); }

void CHUDCarpet::Load(const resLock& hud) {
  if (mData) mData->Load(hud);
}
void CHUDCarpet::BeginFrame() {
  if (mData) mData->BeginFrame();
}
void CHUDCarpet::Shutdown() {
  if (mData) mData->Shutdown();
}
IHUDDrawer* CHUDCarpet::GetDrawer() const { return mData; }
u32 CHUDCarpet::GetSpriteCount() const {
  return mData && mData->mBatch.Get() ? mData->mBatch.Get()->GetDrawCount() : 0;
}

}  // namespace qoz::game
