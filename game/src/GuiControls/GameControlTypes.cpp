#include "GuiControls/GameControlTypes.h"

#include "GuiControls/CActionsTimeline.h"
#include "GuiControls/CFeedbackButton.h"
#include "GuiControls/CGUIEditorView.h"
#include "GuiControls/CIcons.h"
#include "GuiControls/CInformationDisplay.h"
#include "GuiControls/CLabelWithBorder.h"
#include "GuiControls/CLevelBar.h"
#include "GuiControls/CMultiButton.h"
#include "GuiControls/CSkillGridView.h"
#include "GuiControls/CSliderBar.h"
#include "GuiControls/CSliderChooser.h"
#include "GuiControls/CSliderMenu.h"
#include "GuiControls/CStaticRect.h"
#include "GuiControls/CToggleButton.h"

namespace qoz::game {
namespace {

constexpr TGameControlType kTypes[] = {
    {"FeedbackButton", &CFeedbackButton::Create, false},
    {"GUIEditorView", &CGUIEditorView::Create, false},
    {"InformationDisplay", &CInformationDisplay::Create, false},
    {"LevelBar", &CLevelBar::Create, true},
    {"MultiButton", &CMultiButton::Create, false},
    {"RotatingIcon", &CRotatingIcon::Create, true},
    {"SkillGridView", &CSkillGridView::Create, false},
    {"SliderChooser", &CSliderChooser::Create, false},
    {"Slider", &CSliderBar::Create, false},
    {"Slider_v2", &CSliderBar_v2::Create, false},
    {"ToggleButton", &CToggleButton::Create, false},
    {"ToggleButton_v2", &CToggleButton_v2::Create, false},
    {"SliderMenu", &CSliderMenu::Create, false},
    {"StaticRect", &CStaticRect::Create, false},
    {"LabelWithBorder", &CLabelWithBorder::Create, false},
    {"AnimatedIcon", &CAnimatedIcon::Create, false},
    {"ActionsTimeline", &CActionsTimeline::Create, false},
};

}  // namespace

TGameControlTypes GetGameControlTypes() { return {kTypes, sizeof(kTypes) / sizeof(kTypes[0])}; }

}  // namespace qoz::game
