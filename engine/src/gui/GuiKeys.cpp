#include "gui/GuiKeys.h"

namespace qoz::gui::keys {

const qot::HashStringConst kName("name");
const qot::HashStringConst kType("type");
const qot::HashStringConst kX("x");
const qot::HashStringConst kY("y");
const qot::HashStringConst kWidth("width");
const qot::HashStringConst kHeight("height");
const qot::HashStringConst kAlpha("alpha");
const qot::HashStringConst kFocusable("focusable");
const qot::HashStringConst kFocused("focused");
const qot::HashStringConst kVisible("visible");
const qot::HashStringConst kLayout("layout");
const qot::HashStringConst kReferenceWidth("reference_width");
const qot::HashStringConst kReferenceHeight("reference_height");
const qot::HashStringConst kConfigurations("configurations");
const qot::HashStringConst kAnimation("animation");
const qot::HashStringConst kDatasources("datasources");
const qot::HashStringConst kControlAnimations("controlAnimations");
const qot::HashStringConst kOffscreen("offscreen");
const qot::HashStringConst kNextAnimation("next_animation");
const qot::HashStringConst kOnFinish("on_finish");
const qot::HashStringConst kFrom("from");
const qot::HashStringConst kTo("to");
const qot::HashStringConst kRelative("relative");
const qot::HashStringConst kDelay("delay");
const qot::HashStringConst kDuration("duration");
const qot::HashStringConst kCurve("curve");
const qot::HashStringConst kBezier("bezier");
const qot::HashStringConst kLinear("linear");
const qot::HashStringConst kOnEnter("on_enter");
const qot::HashStringConst kOnLeave("on_leave");
const qot::HashStringConst kBase("Base");
const qot::HashStringConst kUi("ui");
const qot::HashStringConst kHUD("HUD");
const qot::HashStringConst kDebugGui("DebugGui");
const qot::HashStringConst kGuiSelection("CGuiSystem");

}  // namespace qoz::gui::keys
