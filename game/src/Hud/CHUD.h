#pragma once
// The in-match HUD. It loads a HUD resource (elements by kind, their layout per variant, layout
// masks), keeps per display mode the ordered list of elements drawn and offered touches, draws and
// updates them on the level's HUD messages, routes the player input's touches to its touch controls,
// hides mask sets by control method, death and pause, and keeps the positions the player gives the
// controls in "HUDDataProvider".
#include "Game/WeakPtr.h"
#include "Hud/HudMessages.h"
#include "Level/LevelMessages.h"
#include "qot/strings/HashString.h"
#include "res/resFileId.h"

namespace qoz::game {

class CChannel;
class CHUDCarpet;
class CHUDElement;
struct TMsgEntityCreated;
struct TMsgEntityCrouchChanged;
struct TMsgPauseGame;

class CHUD : public CWeakRefTarget {
 public:
  class PrivateData;

  explicit CHUD(CChannel* level);
  ~CHUD();
  CHUD(const CHUD&) = delete;
  CHUD& operator=(const CHUD&) = delete;

  // False for an empty file id; otherwise builds what the resource holds (a missing part builds
  // nothing) and answers true.
  bool Load(const qot::HashStringNS& variant, const resFileId& file);

  // ---- what tests and tools read ----
  EHUDDisplayMode GetDisplayMode() const;
  u32 GetElementCount() const;
  CHUDElement* GetElement(u32 index) const;
  CHUDElement* FindElement(const char* name) const;
  // The elements of a mode's list, in drawing order.
  u32 GetDisplayCount(EHUDDisplayMode mode) const;
  CHUDElement* GetDisplayElement(EHUDDisplayMode mode, u32 index) const;
  CHUDCarpet* GetCarpet() const;
  s32 GetPlayerId() const;

 private:
  PrivateData* mData = nullptr;
};

}  // namespace qoz::game
