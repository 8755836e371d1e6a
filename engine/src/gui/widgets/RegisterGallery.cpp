#include "gui/CControlFactory.h"
#include "gui/widgets/CDock.h"
#include "gui/widgets/CGfxViews.h"
#include "gui/widgets/CIndicators.h"

namespace qoz::gui {

void RegisterGalleryWidgets(CControlFactory* factory) {
  if (!factory) return;
  factory->RegisterBuiltInType(qot::HashStringNS("dock"), &CDock::Make);
  factory->RegisterBuiltInType(qot::HashStringNS("activity"), &CActivityIndicator::Make);
  factory->RegisterBuiltInType(qot::HashStringNS("progress"), &CProgressIndicator::Make);
  factory->RegisterBuiltInType(qot::HashStringNS("gfxobject"), &CGfxObject::Make);
  factory->RegisterBuiltInType(qot::HashStringNS("gfxscene"), &CGfxScene::Make);
}

}  // namespace qoz::gui
