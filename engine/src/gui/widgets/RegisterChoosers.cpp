#include "gui/CControlFactory.h"
#include "gui/widgets/CChooserBase.h"
#include "gui/widgets/CDropDown.h"
#include "gui/widgets/CLabelMenu.h"
#include "gui/widgets/CSimpleChooser.h"
#include "gui/widgets/CSlider.h"

namespace qoz::gui {

void RegisterChooserWidgets(CControlFactory* factory) {
  if (!factory) return;
  factory->RegisterBuiltInType(qot::HashStringNS("chooser"), &CSimpleChooser::Make);
  factory->RegisterBuiltInType(qot::HashStringNS("choose"), &CNativeChoosePicker::Make);
  factory->RegisterBuiltInType(qot::HashStringNS("date"), &CNativeDatePicker::Make);
  factory->RegisterBuiltInType(qot::HashStringNS("sliderbar"), &CSimpleSlider::Make);
  factory->RegisterBuiltInType(qot::HashStringNS("labelmenu"), &CLabelMenu::Make);
  factory->RegisterBuiltInType(qot::HashStringNS("dropdown"), &CDropDownLabel::Make);
}

}  // namespace qoz::gui
