#pragma once
// The camera a developer mode takes while it runs. The game's cameras are moved by the game (the
// level's follows the player every tick), so a mode that flies or orbits the view shows it through a
// camera of its own, made like the one shown, and gives the one it took back when it ends.
#include "gfx/api/Handles.h"

namespace qoz {

class CEngine;

class CDebugCamera {
 public:
  // Makes the mode's camera with the projection and place of the engine's, and shows it; false
  // (nothing changed) without an engine or when no camera can be made.
  bool Take(CEngine* engine, const char* name);
  // Shows the taken camera again when the engine still shows the mode's (a level that went away
  // meanwhile has put its own choice there), then forgets both.
  void GiveBack();
  // Shows the mode's camera again (after a scene camera was made active).
  void Show() const;

  const gfxScnCam& GetCamera() const { return mCamera; }
  const gfxScnCam& GetTaken() const { return mTaken; }
  bool IsShown() const;

 private:
  CEngine* mEngine = nullptr;
  gfxScnCam mCamera;
  gfxScnCam mTaken;
};

}  // namespace qoz
