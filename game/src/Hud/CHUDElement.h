#pragma once
// The base of everything the in-match HUD shows or the player touches: its name and id, visibility
// and fade, its sprites read from the configuration's "Sprites", and the helpers its kinds draw and
// read their keys with. The element factory (CreateHUDElement) turns a kind name of the HUD
// resource into an element.
#include "Game/WeakPtr.h"
#include "Hud/IHUDDrawer.h"
#include "res/resFileId.h"
#include "res/resLock.h"

namespace qoz::game {

class CChannel;

class CHUDElement : public CWeakRefTarget {
 public:
  CHUDElement(const char* name, u32 id, const resLock& config, IHUDDrawer* drawer);
  virtual ~CHUDElement();
  CHUDElement(const CHUDElement&) = delete;
  CHUDElement& operator=(const CHUDElement&) = delete;

  // 1 for a touch control, 2 for the damage and life kinds, else 0.
  virtual s32 GetCategory() const { return 0; }
  virtual void PostUpdate(u32 elapsedMs) { (void)elapsedMs; }
  virtual void Update(u32 elapsedMs) = 0;
  virtual void SetPosition(const GVec2<float>& position) = 0;
  virtual const GVec2<float>& GetPosition() const = 0;
  virtual void Reset() { mVisible = mConfiguredVisible; }

  const char* GetName() const { return mName ? mName : ""; }
  u32 GetId() const { return mId; }
  IHUDDrawer* GetDrawer() const { return mDrawer; }
  bool IsVisible() const { return mVisible; }
  void SetVisible(bool visible) { mVisible = visible; }
  bool IsShown() const { return mShown; }
  void SetShown(bool shown) { mShown = shown; }
  float GetFadeAlpha() const { return mFadeAlpha; }
  s32 GetFadeTime() const { return mFadeTime; }
  s32 GetFadeDuration() const { return mFadeDuration; }
  u32 GetSpriteCount() const { return mSpriteCount; }
  const gfxGuiSpriteDesc* GetSprite(s32 index) const;

  // Moves the fade by the frame's time and sets the drawer's alpha to it.
  void FadeStep(u32 elapsedMs);
  // Still drawn: shown, or fading out.
  bool IsAlive() const { return mShown || mFadeTime != 0; }

  // Index of the first sprite given by a dictionary under that name (ignoring case); -1 when none.
  s32 FindSprite(const char* name) const;
  static bool IsParamRef(const resLock& value);
  static bool ResolveParam(const resLock& value, const resLock& parameters, resLock& out);
  void ReadSize(const resLock& value, float& out, float def) const;
  void ReadSize2(const resLock& value, GVec2<float>& out, const GVec2<float>& def) const;

 protected:
  // A sprite index not in the list draws nothing.
  void DrawSprite(const GVec2<float>& position, s32 sprite, const GColor<float>& colour, float angle);
  void DrawSprite(const GVec2<float>& position, s32 sprite, const GColor<float>& colour, float angle,
                  const GVec2<float>& scale);
  void DrawSpriteClipped(const GVec2<float>& clipMin, const GVec2<float>& clipMax, const GVec2<float>& position,
                         s32 sprite, const GColor<float>& colour);
  float DrawNumber(const GVec2<float>& position, s32 value, const GColor<float>& colour, s32 font, s32 digits);

  // Puts another sprite in the list at an index it has; false past the list.
  bool ReplaceSprite(s32 index, const gfxGuiSpriteDesc& sprite);

  // The sprite a reference names: a file-id cell as it stands, else in the atlas's folder when it has
  // none, then in the alternate atlas's, whose hit is scaled by its factor.
  gfxGuiSpriteDesc LookUpSprite(const resLock& reference, float& atlasScale) const;

 private:
  void ReadSprites(const resLock& sprites);
  static void ScaleSprite(gfxGuiSpriteDesc& sprite, float scale);

  char* mName = nullptr;
  u32 mId = 0;
  IHUDDrawer* mDrawer = nullptr;
  bool mVisible = true;
  bool mConfiguredVisible = true;
  gfxGuiSpriteDesc* mSprites = nullptr;
  char** mSpriteNames = nullptr;
  u32 mSpriteCount = 0;
  bool mShown = true;
  float mFadeAlpha = 1.0f;
  s32 mFadeTime = 2000;
  s32 mFadeDuration = 2000;
  qot::HashStringNS mAtlasName;
  qot::HashStringNS mAlternateAtlasName;
  float mAlternateAtlasScale = 1.0f;
};

// The file id of a sprite reference that is not a file-id cell: its text as a path, in the given
// folder when it names none.
resFileId HUDSpriteFile(const resLock& reference, const qot::HashStringNS& folder);

// Makes the element of a kind: (name, id, configuration, HUD channel, parameters or an empty lock,
// drawer).
using THUDElementCreator = CHUDElement* (*)(const char* name, u32 id, const resLock& config, CChannel* hud,
                                             const resLock& parameters, IHUDDrawer* drawer);

// The element of the configuration's "type", or null for an unknown kind or a kind whose element is not
// built yet (said once per kind). A handler of TMsgQueryHUDElementConfig on the application channel
// may replace the configuration (not the kind).
CHUDElement* CreateHUDElement(const char* name, const resLock& config, CChannel* hud, const resLock& parameters,
                              IHUDDrawer* drawer, CChannel* application);
// Installs the maker of one of the factory's kinds; false for a name the factory does not know.
bool SetHUDElementCreator(const char* kind, THUDElementCreator creator);
// The id the next element created will take.
u32 PeekNextHUDElementId();

}  // namespace qoz::game
