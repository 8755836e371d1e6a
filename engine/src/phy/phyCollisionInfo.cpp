#include "phy/phyCollisionInfo.h"

#include "phy/TCollisionInfo.h"

namespace qoz {

void phyCollisionInfo::SetCollisionClass(u32 bits) {
  if (mInfo) mInfo->mCollisionClass = bits;
}
void phyCollisionInfo::SetCollisionFilter(u32 bits) {
  if (mInfo) mInfo->mCollisionFilter = bits;
}
void phyCollisionInfo::SetIntersectionClass(u32 bits) {
  if (mInfo) mInfo->mIntersectionClass = bits;
}
void phyCollisionInfo::SetIntersectionFilter(u32 bits) {
  if (mInfo) mInfo->mIntersectionFilter = bits;
}
void phyCollisionInfo::SetIntersectionResponse(u32 response) {
  if (mInfo) mInfo->mIntersectionResponse = response;
}

}  // namespace qoz
