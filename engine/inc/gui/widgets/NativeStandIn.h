#pragma once
// The GUI's own drawing of a control that a platform with native widgets lays over the game view (the
// one-wheel picker, the date picker, the slider). Such views are hidden while a GUI pop-up is open
// (sal::HideNativeViews); a control drawn in place of one hides with them: it draws nothing and takes
// no touches while the flag is set, and redraws on the fixed step that sees the flag change.
#include "sal/platform.h"

namespace qoz::gui {

class CNativeStandIn {
 public:
  static bool IsHidden() { return sal::AreNativeViewsHidden(); }
  // True on the first call after the flag changed: the control must draw again.
  bool Changed() {
    const bool now = IsHidden();
    const bool changed = now != mHidden;
    mHidden = now;
    return changed;
  }

 private:
  bool mHidden = false;
};

}  // namespace qoz::gui
