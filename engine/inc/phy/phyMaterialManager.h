#pragma once
// qoz::phyMaterialManager: the public face of the module's material manager; a plain pointer, not counted,
// valid while the module is initialised.
namespace qoz {
namespace phy {
class CMaterialManager;
}

class phyMaterialManager {
 public:
  phyMaterialManager() = default;
  explicit phyMaterialManager(phy::CMaterialManager* manager) : mManager(manager) {}

  bool IsValid() const { return mManager != nullptr; }
  phy::CMaterialManager* GetManager() const { return mManager; }

 private:
  phy::CMaterialManager* mManager = nullptr;
};

}  // namespace qoz
