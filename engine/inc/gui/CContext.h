#pragma once
// What every control is given when it is created: the GUI system it belongs to and the resource
// manager its layout was loaded through, and the asset manager its sprites come from. The text
// provider joins it with the drawing of texts.
namespace qoz::res {
class CResManager;
}

namespace qoz::gui {

class CGuiSystem;
class CAssetManager;

struct CContext {
  CGuiSystem* mSystem = nullptr;
  res::CResManager* mResources = nullptr;
  CAssetManager* mAssets = nullptr;
};

}  // namespace qoz::gui
