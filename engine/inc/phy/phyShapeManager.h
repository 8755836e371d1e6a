#pragma once
// qoz::phyShapeManager: the public face of the module's shape manager; a plain pointer, not counted,
// valid while the module is initialised.
namespace qoz {
namespace phy {
class CShapeManager;
}

class phyShapeManager {
 public:
  phyShapeManager() = default;
  explicit phyShapeManager(phy::CShapeManager* manager) : mManager(manager) {}

  bool IsValid() const { return mManager != nullptr; }
  phy::CShapeManager* GetManager() const { return mManager; }

 private:
  phy::CShapeManager* mManager = nullptr;
};

}  // namespace qoz
