#include "Hud/CHUDElement.h"

#include <strings.h>

#include <cmath>
#include <cstdio>
#include <cstring>

#include "Game/CChannel.h"
#include "Hud/CAwardMessageArea.h"
#include "Hud/CCrosshair.h"
#include "Hud/CDamageMarks.h"
#include "Hud/CEntitySpotter.h"
#include "Hud/CFadeScreen.h"
#include "Hud/CGadgetAwareness.h"
#include "Hud/CGadgetControl.h"
#include "Hud/CMPClock.h"
#include "Hud/CMPLog.h"
#include "Hud/CMPScores.h"
#include "Hud/CPlayerInfoOverlay.h"
#include "Hud/CPlayerLife.h"
#include "Hud/CProgressDisplay.h"
#include "Hud/CScopeFrame.h"
#include "Hud/CTouchButton.h"
#include "Hud/CTouchCamera.h"
#include "Hud/CTouchControl.h"
#include "Hud/CTouchStick.h"
#include "Hud/CWeaponControl.h"
#include "Hud/HudMessages.h"
#include "gui/guiAPI.h"
#include "qot/debug/assert.h"
#include "qot/mem/CreateObjects.h"
#include "res/EType.h"
#include "res/resFileId.h"

namespace qoz::game {

namespace {

using NS = qot::HashStringNS;
using V2 = GVec2<float>;

char* CopyText(const char* text) {
  if (!text) return nullptr;
  const size_t length = std::strlen(text);
  char* copy = cfg::CreateObjects<char>(0, unsigned(length + 1));
  if (copy) std::memcpy(copy, text, length + 1);
  return copy;
}

bool IsId(const resLock& cell, const char* id) { return cell.GetType() == res::TYPE_ID && cell.GetId() == NS(id); }

// An offset key: a number, or an id naming the start, the middle or the end of the side.
float ReadCentre(const resLock& cell, const char* start, const char* end, float size, float own) {
  if (!cell.IsValid()) return 0.0f;
  if (cell.GetType() == res::TYPE_ID) {
    if (IsId(cell, start)) return 0.0f;
    if (IsId(cell, "center")) return size * 0.5f;
    if (IsId(cell, end)) return size;
    return own;
  }
  const float offset = cell.AsFloat(0.0f);
  return std::isfinite(offset) ? offset : 0.0f;
}

bool IsUnsigned(const resLock& cell) { return cell.GetType() == res::TYPE_UINT; }
bool IsNumber(const resLock& cell) {
  return cell.GetType() == res::TYPE_UINT || cell.GetType() == res::TYPE_FLOAT || cell.GetType() == res::TYPE_INT;
}

const char* TextOf(const resLock& cell) {
  if (cell.GetType() == res::TYPE_STRING) return cell.GetString();
  if (cell.GetType() == res::TYPE_ID) return cell.GetId().GetText();
  return nullptr;
}

// The name (and extension) of a file id, as the path spells it after its folder.
const char* NameOf(const resFileId& file) {
  const char* path = file.GetFullPath();
  const char* slash = path ? std::strrchr(path, '/') : nullptr;
  return slash ? slash + 1 : (path ? path : "");
}

u32 gNextElementId = 0;

// The kinds in the order the factory compares them; a kind without a maker is left out of the HUD.
struct TKind {
  const char* mName;
  bool mParameters;
  THUDElementCreator mCreator;
  bool mReported;
};
TKind gKinds[] = {
    {"button", true, &CreateTouchButton, false},           {"Stick", true, &CreateTouchStick, false},
    {"Camera", true, &CreateTouchCamera, false},           {"icon", false, &CreateHUDIcon, false},
    {"weapon", true, &CreateWeaponControl, false},           {"VirtualStick", true, &CreateVirtualStick, false},
    {"TapAndHold", true, &CreateTapAndHold, false},       {"DamageMonitor", true, &CreateDamageMarks, false},
    {"PlayerLife", true, &CreatePlayerLife, false},       {"EnemyDamaged", true, &CreateEnemyDamagedMark, false},
    {"Crosshair", true, &CreateCrosshair, false}, {"AwardMessageArea", true, &CreateAwardMessageArea, false},
    {"ScopeFrame", false, &CreateScopeFrame, false},      {"FadeScreen", false, &CreateFadeScreen, false},
    {"GadgetAwareness", false, &CreateGadgetAwareness, false}, {"EntitySpotter", true, &CreateEntitySpotter, false},
    {"Gadgets", true, &CreateGadgetControl, false},          {"BlackBars", true, &CreateBlackBars, false},
    {"MultiplayerClock", true, &CreateMPClock, false}, {"MultiplayerScores", true, &CreateMPScores, false},
    {"MultiplayerLog", true, &CreateMPLog, false},   {"PlayerInfoOverlay", true, &CreatePlayerInfoOverlay, false},
    {"scope", true, &CreateScopeControl, false},            {"MultiControl", true, &CreateMultiControl, false},
    {"FireButton", true, &CreateFireControl, false},       {"InviteNotificationButton", true, &CreateInviteNotificationButton, false},
    {"ProgressDisplay", false, &CreateProgressDisplay, false},
};

TKind* FindKind(const NS& kind) {
  for (TKind& k : gKinds)
    if (kind == NS(k.mName)) return &k;
  return nullptr;
}

}  // namespace

resFileId HUDSpriteFile(const resLock& reference, const qot::HashStringNS& folder) {
  const char* text = TextOf(reference);
  if (!text || !text[0]) return resFileId();
  const resFileId file(text);
  if (!file.GetFolderId().IsEmpty() || folder.IsEmpty()) return file;
  return resFileId(folder.GetText(), text);
}

// ---- the element ----

CHUDElement::CHUDElement(const char* name, u32 id, const resLock& config, IHUDDrawer* drawer)
    : mId(id), mDrawer(drawer) {
  if (drawer) {
    drawer->GetAtlasName(mAtlasName);
    drawer->GetAlternateAtlasName(mAlternateAtlasName);
    mAlternateAtlasScale = drawer->GetAlternateAtlasScale();
  }
  mName = CopyText(name);
  mVisible = mConfiguredVisible = config.DictFind("visible").AsBool(true);
  mShown = true;
  mFadeDuration = config.DictFind("enable_transition_time").AsInt(2000);
  mFadeTime = mFadeDuration;
  const resLock sprites = config.DictFind("Sprites");
  if (sprites.GetType() == res::TYPE_DICT) ReadSprites(sprites);
}

CHUDElement::~CHUDElement() {
  cfg::DestroyObjects(0, mName);
  cfg::DestroyObjects(0, mSprites);
  for (u32 i = 0; mSpriteNames && i < mSpriteCount; ++i) cfg::DestroyObjects(0, mSpriteNames[i]);
  cfg::DestroyObjects(0, mSpriteNames);
}

void CHUDElement::ReadSprites(const resLock& sprites) {
  const u32 count = sprites.GetSize();
  if (count == 0) return;
  mSprites = cfg::CreateObjects<gfxGuiSpriteDesc>(0, count);
  mSpriteNames = cfg::CreateObjects<char*>(0, count);
  if (!mSprites || !mSpriteNames) {
    cfg::DestroyObjects(0, mSprites);
    cfg::DestroyObjects(0, mSpriteNames);
    mSprites = nullptr;
    mSpriteNames = nullptr;
    return;
  }
  mSpriteCount = count;
  for (u32 i = 0; i < count; ++i) {
    mSpriteNames[i] = nullptr;
    const resLock value = sprites.DictVal(i);
    float atlasScale = 1.0f;
    gfxGuiSpriteDesc& s = mSprites[i];
    if (value.GetType() == res::TYPE_DICT) {
      const resLock key = sprites.DictKey(i);
      mSpriteNames[i] = CopyText(key.GetType() == res::TYPE_STRING ? key.GetString() : key.AsId(NS()).GetText());
      s = LookUpSprite(value.DictFind("file"), atlasScale);
      s.mOffsetX = ReadCentre(value.DictFind("CenterX"), "left", "right", s.mWidth, s.mOffsetX);
      s.mOffsetY = ReadCentre(value.DictFind("CenterY"), "top", "bottom", s.mHeight, s.mOffsetY);
      ScaleSprite(s, value.DictFind("scale").AsFloat(1.0f) * atlasScale);
    } else {
      s = LookUpSprite(value, atlasScale);
      ScaleSprite(s, atlasScale);
    }
  }
}

// A factor that is not a number, or one that takes a size past the floats, leaves the sprite's size.
void CHUDElement::ScaleSprite(gfxGuiSpriteDesc& s, float scale) {
  const float w = s.mWidth * scale, h = s.mHeight * scale, x = s.mOffsetX * scale, y = s.mOffsetY * scale;
  if (!std::isfinite(w) || !std::isfinite(h) || !std::isfinite(x) || !std::isfinite(y)) return;
  s.mWidth = w;
  s.mHeight = h;
  s.mOffsetX = x;
  s.mOffsetY = y;
}

gfxGuiSpriteDesc CHUDElement::LookUpSprite(const resLock& reference, float& atlasScale) const {
  atlasScale = 1.0f;
  if (!reference.IsValid() || !guiAPI::IsAvailable()) return gfxGuiSpriteDesc();
  const guiAPI gui = guiAPI::Get();
  if (reference.GetType() == res::TYPE_FILEID) return gui.GetSprite(reference.GetFileId());
  gfxGuiSpriteDesc sprite = gui.GetSprite(HUDSpriteFile(reference, mAtlasName));
  if (sprite.mTexture.IsEmpty()) {
    // Whatever folder it named, the second atlas is asked.
    // The path text lives in a buffer the next file id overwrites: the name is copied out first.
    char name[256];
    std::snprintf(name, sizeof(name), "%s", NameOf(HUDSpriteFile(reference, NS())));
    sprite = gui.GetSprite(resFileId(mAlternateAtlasName.GetText(), name));
    atlasScale = mAlternateAtlasScale;
  }
  return sprite;
}

const gfxGuiSpriteDesc* CHUDElement::GetSprite(s32 index) const {
  return index >= 0 && u32(index) < mSpriteCount ? &mSprites[index] : nullptr;
}

bool CHUDElement::ReplaceSprite(s32 index, const gfxGuiSpriteDesc& sprite) {
  if (index < 0 || u32(index) >= mSpriteCount) return false;
  mSprites[index] = sprite;
  return true;
}

void CHUDElement::FadeStep(u32 elapsedMs) {
  const s64 dt = s64(elapsedMs);
  s64 time = s64(mFadeTime);
  time = mShown ? (time + dt < mFadeDuration ? time + dt : mFadeDuration) : (time - dt > 0 ? time - dt : 0);
  mFadeTime = s32(time);
  // A zero (or negative) duration switches at once: shown is opaque, hidden transparent.
  if (mFadeDuration <= 0) {
    mFadeAlpha = mShown ? 1.0f : 0.0f;
  } else {
    const float alpha = float(mFadeTime) / float(mFadeDuration);
    mFadeAlpha = alpha < 0.0f ? 0.0f : (alpha > 1.0f ? 1.0f : alpha);
  }
  if (mDrawer) mDrawer->SetAlpha(mFadeAlpha);
}

s32 CHUDElement::FindSprite(const char* name) const {
  if (!mSpriteNames || mSpriteCount == 0 || !name) return -1;
  for (u32 i = 0; i < mSpriteCount; ++i)
    if (mSpriteNames[i] && strcasecmp(mSpriteNames[i], name) == 0) return s32(i);
  return -1;
}

bool CHUDElement::IsParamRef(const resLock& value) {
  return value.GetType() == res::TYPE_ARRAY && value.GetSize() == 2 && IsId(value.Item(0u), "param") &&
         value.Item(1u).GetType() == res::TYPE_ID;
}

bool CHUDElement::ResolveParam(const resLock& value, const resLock& parameters, resLock& out) {
  if (!IsParamRef(value)) return false;
  const resLock found = parameters.DictFind(value.Item(1u).GetId());
  if (!found.IsValid()) return false;
  out = found;
  return true;
}

void CHUDElement::ReadSize(const resLock& value, float& out, float def) const {
  if (value.GetType() != res::TYPE_ARRAY) {
    out = IsNumber(value) ? value.AsFloat(def) : def;
    if (!std::isfinite(out)) out = def;
    return;
  }
  const u32 n = value.GetSize();
  for (u32 i = 0; i < n;) {
    const resLock cell = value.Item(i);
    if (IsId(cell, "from_image_idx") && i + 1 < n && IsUnsigned(value.Item(i + 1)) &&
        value.Item(i + 1).GetUInt() < mSpriteCount) {
      out = mSprites[value.Item(i + 1).GetUInt()].mWidth;
      i += 2;
    } else if (IsId(cell, "scale") && i + 1 < n &&
               (value.Item(i + 1).GetType() == res::TYPE_FLOAT || IsUnsigned(value.Item(i + 1))) &&
               std::isfinite(out * value.Item(i + 1).AsFloat(1.0f))) {
      out *= value.Item(i + 1).AsFloat(1.0f);
      i += 2;
    } else if (IsUnsigned(cell)) {
      out = float(cell.GetUInt());
      i += 1;
    } else {
      break;
    }
  }
}

void CHUDElement::ReadSize2(const resLock& value, V2& out, const V2& def) const {
  if (value.GetType() != res::TYPE_ARRAY) {
    out = value.AsVec2(def);
    if (!std::isfinite(out.x) || !std::isfinite(out.y)) out = def;
    return;
  }
  const u32 n = value.GetSize();
  for (u32 i = 0; i + 1 < n; i += 2) {
    const resLock a = value.Item(i), b = value.Item(i + 1);
    if (IsId(a, "from_image_idx") && IsUnsigned(b) && b.GetUInt() < mSpriteCount) {
      out = V2(mSprites[b.GetUInt()].mWidth, mSprites[b.GetUInt()].mHeight);
    } else if (IsId(a, "scale") && (b.GetType() == res::TYPE_FLOAT || IsUnsigned(b)) &&
               std::isfinite(out.x * b.AsFloat(1.0f)) && std::isfinite(out.y * b.AsFloat(1.0f))) {
      const float f = b.AsFloat(1.0f);
      out = V2(out.x * f, out.y * f);
    } else if (IsUnsigned(a) && IsUnsigned(b)) {
      out = V2(float(a.GetUInt()), float(b.GetUInt()));
    } else {
      break;
    }
  }
}

void CHUDElement::DrawSprite(const V2& position, s32 sprite, const GColor<float>& colour, float angle) {
  DrawSprite(position, sprite, colour, angle, V2(1.0f, 1.0f));
}

void CHUDElement::DrawSprite(const V2& position, s32 sprite, const GColor<float>& colour, float angle,
                             const V2& scale) {
  const gfxGuiSpriteDesc* s = GetSprite(sprite);
  if (s && mDrawer) mDrawer->DrawSprite(position, *s, colour, angle, scale, 0.0f);
}

void CHUDElement::DrawSpriteClipped(const V2& clipMin, const V2& clipMax, const V2& position, s32 sprite,
                                    const GColor<float>& colour) {
  const gfxGuiSpriteDesc* s = GetSprite(sprite);
  if (s && mDrawer) mDrawer->DrawSpriteClipped(clipMin, clipMax, position, *s, colour);
}

float CHUDElement::DrawNumber(const V2& position, s32 value, const GColor<float>& colour, s32 font, s32 digits) {
  return mDrawer ? mDrawer->DrawNumber(position, value, colour, font, digits, false) : 0.0f;
}

// ---- the factory ----

CHUDElement* CreateHUDElement(const char* name, const resLock& config, CChannel* hud, const resLock& parameters,
                              IHUDDrawer* drawer, CChannel* application) {
  const NS kind = config.DictFind("type").AsId(NS("invalid"));
  resLock configuration = config;
  if (application) {
    TMsgQueryHUDElementConfig query;
    query.mName = NS(name ? name : "");
    application->SendMessage(query);
    if (query.mConfig.IsValid()) configuration = query.mConfig;
  }
  TKind* k = FindKind(kind);
  if (!k) return nullptr;
  if (!k->mCreator) {
    if (!k->mReported) {
      k->mReported = true;
      QOZ_ASSERT_MSG(false, "HUD element kind \"%s\" has no maker: the element is left out", k->mName);
    }
    return nullptr;
  }
  CHUDElement* element =
      k->mCreator(name, gNextElementId, configuration, hud, k->mParameters ? parameters : resLock(), drawer);
  if (element) ++gNextElementId;
  return element;
}

bool SetHUDElementCreator(const char* kind, THUDElementCreator creator) {
  TKind* k = FindKind(NS(kind ? kind : ""));
  if (!k) return false;
  k->mCreator = creator;
  return true;
}

u32 PeekNextHUDElementId() { return gNextElementId; }

}  // namespace qoz::game
