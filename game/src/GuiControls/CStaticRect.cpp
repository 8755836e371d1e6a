#include "GuiControls/CStaticRect.h"

#include "Data/DataReaders.h"
#include "GuiControls/GuiStyles.h"
#include "qot/mem/CreateObjects.h"

namespace qoz::game {

using NS = qot::HashStringNS;

gui::CCustomControlBase* CStaticRect::Create() { return cfg::CreateObject<CStaticRect>(0); }

void CStaticRect::OnRegisterProperties() {
  RegisterProperty(PROP_BGCOLOR, NS("bgcolor"), GColor<float>(0, 0, 0, 0.25f));
  RegisterProperty(PROP_BORDER, NS("border"), 1.0f);
  RegisterProperty(PROP_BORDERCOLOR, NS("bordercolor"), GColor<float>(0, 0, 0, 0));
  RegisterProperty(PROP_HIGHLIGHT, NS("highlight"), 0.0f);
  RegisterProperty(PROP_HIGHLIGHTCOLOR, NS("highlightcolor"), GColor<float>(1, 1, 1, 1));
  RegisterProperty(PROP_SHADOWCOLOR, NS("shadowcolor"), GColor<float>(0.25f, 0.25f, 0.25f, 1));
  RegisterProperty(PROP_ONCLICK, NS("onclick"), NS());
  RegisterProperty(PROP_MODE, NS("mode"), NS("raised"));
}

void CStaticRect::OnLoad(const resLock&) { SetFocusable(!GetHashString(PROP_ONCLICK).IsEmpty()); }

void CStaticRect::Draw(const guiCanvas& canvas) {
  canvas.Clear();
  const GVec2<float> size = GetAnimatedSize();
  TStyledBox box;
  box.mWidth = ClampFloatToInt(size.x);
  box.mHeight = ClampFloatToInt(size.y);
  // The control's alpha fades the whole rectangle, as it fades a label's text or a picture: a frame
  // bound to a value (the chosen entry's) shows only where that value is 1.
  const float alpha = GetAnimatedAlpha();
  auto faded = [alpha](GColor<float> c) {
    c.a *= alpha;
    return c;
  };
  box.mFill = faded(GetColor(PROP_BGCOLOR));
  box.mBorder = faded(GetColor(PROP_BORDERCOLOR));
  box.mLight = faded(GetColor(PROP_HIGHLIGHTCOLOR));
  box.mDark = faded(GetColor(PROP_SHADOWCOLOR));
  box.mBorderWidth = box.mBorder.a > 0.0f ? ClampFloatToInt(GetAnimatedFloat(PROP_BORDER)) : 0;
  box.mBevelWidth = (box.mLight.a <= 0.0f && box.mDark.a <= 0.0f) ? 0 : ClampFloatToInt(GetAnimatedFloat(PROP_HIGHLIGHT));
  box.mStyle = ParseBoxStyle(GetHashString(PROP_MODE));
  DrawStyledBox(canvas, box);
}

bool CStaticRect::OnTouchDown(s32, s32, const void*) {
  const NS action = GetHashString(PROP_ONCLICK);
  if (action.IsEmpty()) return false;
  SendAction(action);
  return true;
}

}  // namespace qoz::game
