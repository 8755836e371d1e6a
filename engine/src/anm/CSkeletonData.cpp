#include "anm/CSkeletonData.h"

#include "qot/mem/CreateObjects.h"

namespace qoz::anm {

void CSkeletonData::OnRelease() { cfg::DestroyObject(0, this); }

}  // namespace qoz::anm
