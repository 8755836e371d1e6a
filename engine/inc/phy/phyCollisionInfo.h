#pragma once
// qoz::phyCollisionInfo: the game's access to a universe member's collision and intersection bits.
// Empty handles ignore the setters.
#include "qot/types.h"

namespace qoz {
namespace phy {
struct TCollisionInfo;
}

class phyCollisionInfo {
 public:
  phyCollisionInfo() = default;
  explicit phyCollisionInfo(phy::TCollisionInfo* info) : mInfo(info) {}

  bool IsValid() const { return mInfo != nullptr; }
  phy::TCollisionInfo* GetInfo() const { return mInfo; }

  void SetCollisionClass(u32 bits);
  void SetCollisionFilter(u32 bits);
  void SetIntersectionClass(u32 bits);
  void SetIntersectionFilter(u32 bits);
  void SetIntersectionResponse(u32 response);

 private:
  phy::TCollisionInfo* mInfo = nullptr;
};

}  // namespace qoz
