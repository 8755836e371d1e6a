#pragma once
// Layout type "StaticRect": a styled box (border, bevel or glow, fill; gui styles of GuiStyles.h) that
// can be a button: with an "onclick" action it takes focus and sends the action when touched. It
// stands in every layout for the GUI's own "staticrect" (the game's types are looked up first).
#include "gui/CCustomControlBase.h"

namespace qoz::game {

class CStaticRect final : public gui::CCustomControlBase {
 public:
  enum EProperty : u32 {
    PROP_BGCOLOR = 0,
    PROP_BORDER,
    PROP_BORDERCOLOR,
    PROP_HIGHLIGHT,
    PROP_HIGHLIGHTCOLOR,
    PROP_SHADOWCOLOR,
    PROP_ONCLICK,
    PROP_MODE,
  };

  static gui::CCustomControlBase* Create();

  void OnLoad(const resLock& entry) override;
  void OnRegisterProperties() override;
  void Draw(const guiCanvas& canvas) override;
  bool OnTouchDown(s32 x, s32 y, const void* touch) override;
  const char* GetTypeName() const override { return "CStaticRect"; }
};

}  // namespace qoz::game
