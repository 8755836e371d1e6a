#pragma once
// The keys the GUI reads from its resources and the names it uses, interned once when the engine starts.
#include "qot/strings/HashString.h"

namespace qoz::gui::keys {

extern const qot::HashStringConst kName;
extern const qot::HashStringConst kType;
extern const qot::HashStringConst kX;
extern const qot::HashStringConst kY;
extern const qot::HashStringConst kWidth;
extern const qot::HashStringConst kHeight;
extern const qot::HashStringConst kAlpha;
extern const qot::HashStringConst kFocusable;
extern const qot::HashStringConst kFocused;
extern const qot::HashStringConst kVisible;
extern const qot::HashStringConst kLayout;
extern const qot::HashStringConst kReferenceWidth;
extern const qot::HashStringConst kReferenceHeight;
extern const qot::HashStringConst kConfigurations;
extern const qot::HashStringConst kAnimation;
extern const qot::HashStringConst kDatasources;
extern const qot::HashStringConst kControlAnimations;
extern const qot::HashStringConst kOffscreen;
extern const qot::HashStringConst kNextAnimation;
extern const qot::HashStringConst kOnFinish;
extern const qot::HashStringConst kFrom;
extern const qot::HashStringConst kTo;
extern const qot::HashStringConst kRelative;
extern const qot::HashStringConst kDelay;
extern const qot::HashStringConst kDuration;
extern const qot::HashStringConst kCurve;
extern const qot::HashStringConst kBezier;
extern const qot::HashStringConst kLinear;
extern const qot::HashStringConst kOnEnter;
extern const qot::HashStringConst kOnLeave;
extern const qot::HashStringConst kBase;
extern const qot::HashStringConst kUi;
extern const qot::HashStringConst kHUD;
extern const qot::HashStringConst kDebugGui;
// The development tools' selection of GUI objects.
extern const qot::HashStringConst kGuiSelection;

}  // namespace qoz::gui::keys
