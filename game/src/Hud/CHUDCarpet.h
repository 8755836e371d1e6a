#pragma once
// The HUD's drawing surface: one GUI sprite batch in the GUI layer "HUD", the HUD's sprite atlases in
// the GUI asset manager, the HUD's number fonts, and the conversion of the HUD's design coordinates to
// the virtual screen. Its data object is the IHUDDrawer every HUD element draws through.
#include "Hud/IHUDDrawer.h"
#include "res/resLock.h"

namespace qoz::game {

class CHUDCarpet {
 public:
  class Data;

  CHUDCarpet();
  ~CHUDCarpet();
  CHUDCarpet(const CHUDCarpet&) = delete;
  CHUDCarpet& operator=(const CHUDCarpet&) = delete;

  // Reads "resolution", "dpi", "atlas", "alternate_atlas", "alternate_atlas_scale" and "Fonts" of the
  // HUD resource. A second load keeps the batch and its layer.
  void Load(const resLock& hud);
  // Empties the batch for a new frame.
  void BeginFrame();
  // Gives the atlases back to the GUI and takes the batch out of its layer.
  void Shutdown();
  IHUDDrawer* GetDrawer() const;
  // Tests: how many sprites the batch holds this frame.
  u32 GetSpriteCount() const;

 private:
  Data* mData = nullptr;
};

}  // namespace qoz::game
