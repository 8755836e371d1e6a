// The general script functions: a setting, the HUD's display mode, actions raised, queued or passed
// to the GUI, the order of the 2D layers, the menus' "back" (close the topmost pop-up), and the line
// a screen's wait says when its clock gives it up.
#include <cstdio>

#include "App/AppMessages.h"
#include "App/GameModuleStandIns.h"
#include "Modules/Script/ScriptFunctionSupport.h"
#include "App/SecondStageStandIns.h"
#include "Data/DataReaders.h"
#include "Game/CChannel.h"
#include "GuiControls/CPopUpModule.h"
#include "Hud/HudMessages.h"
#include "gfx/api/CAPI.h"
#include "gfx/api/GuiHandles.h"
#include "gui/guiAPI.h"
#include "gut/CGameStates.h"
#include "gut/CSettings.h"

namespace qoz::game::script {
namespace {

// A queued action's due time is the states' clock plus the delay: a delay from data is held well
// inside the clock's range.
constexpr u32 kMaxQueueDelayMs = 0x3FFFFFFFu;

NS ReadName(const CPropTable& arguments, const char* key) { return GetPropHashString(NS(key), arguments, NS()); }

// The first entry of the name as an integer (a states file's number is signed or unsigned): `missing`
// without one, `other` when it holds another type or an unsigned number past the int range.
s32 ReadInt(const CPropTable& arguments, const char* key, s32 missing, s32 other) {
  const NS name(key);
  const int pos = arguments.FindByName(name);
  if (pos < 0) return missing;
  if (arguments.Find<s32>(name) == pos) return *arguments.FindValue<s32>(name);
  if (arguments.Find<u32>(name) == pos) {
    const u32 value = *arguments.FindValue<u32>(name);
    return value <= 0x7FFFFFFFu ? s32(value) : other;
  }
  return other;
}

void SetSettingValue(const CPropTable& arguments) {
  const NS setting = ReadName(arguments, "setting");
  if (setting.IsEmpty() || arguments.FindByName(NS("int")) < 0) return;
  CGameApp* app = App();
  CSettings* settings = app ? app->GetService<CSettings>() : nullptr;
  if (settings) settings->SetInt(setting, ReadInt(arguments, "int", 0, 0));
}

void SetHUDDisplayMode(const CPropTable& arguments) {
  const NS mode = ReadName(arguments, "mode");
  static constexpr const char* kModes[] = {"ingame", "pause", "editor"};
  for (u32 i = 0; i < 3; ++i) {
    if (mode.IsEmpty() || mode != NS(kModes[i])) continue;
    if (CChannel* controls = Channel("Controls")) controls->SendMessage(TMsgSetHUDDisplayMode{EHUDDisplayMode(i)});
    return;
  }
}

void QueueAction(const CPropTable& arguments) {
  const NS action = ReadName(arguments, "action");
  if (action.IsEmpty()) return;
  CGameStates* states = States();
  if (!states) return;
  u32 delay = GetPropUInt(NS("delay"), arguments, 0);
  if (delay > kMaxQueueDelayMs) delay = kMaxQueueDelayMs;
  states->QueueAction(action, int(delay));
}

void RaiseAction(const CPropTable& arguments) {
  const NS action = ReadName(arguments, "action");
  if (action.IsEmpty()) return;
  const s32 delay = ReadInt(arguments, "delay", -1, -1);
  CChannel* application = Channel("Application");
  if (!application) return;
  if (delay < 0) application->SendMessage(TMsgRaiseAction{action});
  else application->DelayMessage(TMsgRaiseAction{action}, u32(delay));
}

void RaiseGUIAction(const CPropTable& arguments) {
  const NS action = ReadName(arguments, "action");
  if (!action.IsEmpty()) guiAPI::Get().SendAction(action);
}

void MoveGuiLayerScript(const CPropTable& arguments) {
  MoveGuiLayer(gfx::CAPI::GetGui(), ReadName(arguments, "layer"), ReadName(arguments, "after"));
}

// The pop-up module's own pop-ups first.
bool ClosePopupModulePopup() {
  CPopUpModule* popups = FindPresent<CPopUpModule>();
  return popups && popups->CloseTopPopup();
}
// Then the multiplayer pop-up the friends module opened.
bool CloseFriendsPopup() {
  CFriendsGameModule* friends = FindPresent<CFriendsGameModule>();
  if (!friends || !friends->IsShowingMPPopUp()) return false;
  friends->CloseMPPopUp();
  return true;
}

void ClosePopupOrBack() {
  bool closed = ClosePopupModulePopup() || CloseFriendsPopup();
  if (!closed) {
    const guiAPI gui = guiAPI::Get();
    closed = gui.GetPopupCount() > 0 && gui.CloseTopPopup();
  }
  Raise(closed ? "POPUP_CLOSED" : "NO_POPUP_CLOSED");
}

// A wait on screen that its state's clock ended before any answer came: said, naming the state.
void WaitGivenUp() {
  CGameStates* states = States();
  const NS state = states ? states->GetCurrentState() : NS();
  std::fprintf(stderr, "quillbrawler: the wait of state \"%s\" had no answer in time: it is given up\n",
               state.IsEmpty() ? "?" : state.c_str());
}

constexpr TScriptFunction kFunctions[] = {
    {"TARVOCK_SetSettingValue", nullptr, &SetSettingValue},
    {"TARVOCK_WaitGivenUp", &WaitGivenUp, nullptr},
    {"TARVOCK_SetHUDDisplayMode", nullptr, &SetHUDDisplayMode},
    {"TARVOCK_QueueAction", nullptr, &QueueAction},
    {"TARVOCK_RaiseAction", nullptr, &RaiseAction},
    {"TARVOCK_RaiseGUIAction", nullptr, &RaiseGUIAction},
    {"TARVOCK_MoveGuiLayer", nullptr, &MoveGuiLayerScript},
    {"TARVOCK_ClosePopupOrBack", &ClosePopupOrBack, nullptr},
};

}  // namespace

void MoveGuiLayer(const gfxGui& gui, const NS& layerName, const NS& afterName) {
  if (layerName.IsEmpty() || afterName.IsEmpty() || gui.IsEmpty()) return;
  const gfxGuiLayer layer = gui.FindLayer(layerName);
  if (layer.IsEmpty() || gui.FindLayer(afterName).IsEmpty()) return;
  // To the start, then up one place at a time until the layer just before it is "after".
  layer.MoveToBottom();
  for (u32 i = 0; i < gui.GetLayerCount(); ++i) {
    layer.MoveUp();
    if (gui.GetLayer(i).GetName() == afterName) break;
  }
}

TScriptFunctionTable GetGuiScriptFunctions() { return {kFunctions, sizeof(kFunctions) / sizeof(kFunctions[0])}; }

}  // namespace qoz::game::script
