#pragma once
// What every control is given when it is created: the GUI system it belongs to and the resource
// manager its layout was loaded through. The asset manager and the text provider join it with the
// drawing of sprites and texts.
namespace qoz::res {
class CResManager;
}

namespace qoz::gui {

class CGuiSystem;

struct CContext {
  CGuiSystem* mSystem = nullptr;
  res::CResManager* mResources = nullptr;
};

}  // namespace qoz::gui
