#pragma once
// The content-placement network's facade. The game flow and the social queue ask it for
// placements; it does no outside work: every request to show content is answered at once with the
// game-state action "Playhaven_Dismissed", so the states files carry on as if the player had closed
// the content, and every other operation does nothing. The accumulated points belong to the social
// bridge, which reads them, takes an increase and sets them back to 0; nothing here changes them.
#include "qot/strings/HashString.h"
#include "qot/types.h"

namespace qoz::social::playheaven {

class CPlayheaven {
 public:
  static constexpr const char* kDismissedAction = "Playhaven_Dismissed";

  // The process-wide instance, created on first use.
  static CPlayheaven* GetInstance();
  static bool Exists();
  // Frees the instance; nothing when there is none.
  static void DestroyInstance();

  CPlayheaven() = default;
  CPlayheaven(const CPlayheaven&) = delete;
  CPlayheaven& operator=(const CPlayheaven&) = delete;

  // Preloads a placement: nothing to preload here.
  void RequestContent(const char* placement) { (void)placement; }
  // Raises "Playhaven_Dismissed" before it returns; the answer is the raise's (1 when handled, 0
  // without a game-state service). The placement name is not used.
  int ShowContent();
  int ShowContent(const char* placement);
  void Start() {}
  void LoadConfiguration() {}

  u32 GetAccumulatedPoints() const { return mAccumulatedPoints; }
  void SetAccumulatedPoints(u32 points) { mAccumulatedPoints = points; }

 private:
  u32 mAccumulatedPoints = 0;
};

// Shows the placement's content through the facade (created when missing): with or without the
// community's Playheaven service the flow sees "Playhaven_Dismissed" at once.
int ShowPlayhavenContent(const char* placement);

}  // namespace qoz::social::playheaven
