#include "com/debug/CDbgCommands.h"

#include "com/debug/DebugServerStartup.h"
#include "gut/CGameApp.h"
#include "gut/CGameStates.h"
#include "gut/CSettings.h"
#include "qot/mem/CreateObjects.h"

namespace qoz::qoztest {

namespace {

using qot::HashStringNS;

const char* const kNames[] = {"MemoryLog", "TestRes", "SetState", "RaiseAction", "SetSettings", "SetStateCombo",
                              "Quit",      "Exit"};
constexpr u32 kCount = sizeof(kNames) / sizeof(kNames[0]);

bool Is(const HashStringNS& name, const char* command) { return name == HashStringNS(command); }

CGameStates* States() {
  CGameApp* app = CGameApp::GetInstance();
  return app ? app->GetService<CGameStates>() : nullptr;
}

CSettings* Settings() {
  CGameApp* app = CGameApp::GetInstance();
  return app ? app->GetService<CSettings>() : nullptr;
}

// Element 0 of the arguments (their first item, or the arguments themselves when they are one
// value) as an id.
HashStringNS FirstId(const resLock& params) {
  const u32 type = params.GetType();
  if (type == res::TYPE_ARRAY) return params.GetSize() ? params.Item(0u).AsId(HashStringNS()) : HashStringNS();
  if (type == res::TYPE_DICT) return HashStringNS();
  return params.AsId(HashStringNS());
}

resLock Entry(const resLock& params, const char* key) {
  return params.GetType() == res::TYPE_DICT ? params.DictFind(key) : resLock();
}

void WriteMerge(CSettings& settings, const resLock& data, qot::CTextWriter& writer) {
  if (settings.Merge(data)) writer.WriteLine("Settings merged!");
  else writer.WriteError("Error merging settings");
}

}  // namespace

CDbgCommands::CDbgCommands() {
  for (const char* name : kNames) qot::dbg::RegisterCommand(HashStringNS(name), this);
}

CDbgCommands::~CDbgCommands() { qot::dbg::UnregisterCommand(this); }

IAppService* CDbgCommands::Create() { return cfg::CreateObject<CDbgCommands>(0); }

u32 CDbgCommands::GetCommandCount() { return kCount; }
const char* CDbgCommands::GetCommandName(u32 index) { return index < kCount ? kNames[index] : ""; }

void CDbgCommands::Execute(const HashStringNS& name, const resLock& params, qot::CTextWriter& writer) {
  if (Is(name, "MemoryLog") || Is(name, "TestRes")) return;
  if (Is(name, "SetState") || Is(name, "RaiseAction")) {
    const bool state = Is(name, "SetState");
    const HashStringNS target = FirstId(params);
    if (target.IsEmpty()) {
      writer.WriteError(state ? "Syntax error or no state found." : "Syntax error or no action found.");
      Help(name, writer);
      return;
    }
    if (CGameStates* states = States()) {
      if (state) states->SetState(target);
      else states->RaiseAction(target);
    }
    return;
  }
  if (Is(name, "SetSettings")) {
    CSettings* settings = Settings();
    if (!settings) {
      writer.WriteError("CSettings doesn't exits");
      Help(name, writer);
      return;
    }
    const resLock data = Entry(params, "data");
    if (!data.IsValid()) {
      writer.WriteError("data not found");
      Help(name, writer);
      return;
    }
    WriteMerge(*settings, data, writer);
    return;
  }
  if (Is(name, "SetStateCombo")) {
    const HashStringNS state = Entry(params, "State").AsId(HashStringNS());
    if (state.IsEmpty()) {
      writer.WriteError("Syntax error or no state found.");
      Help(name, writer);
      return;
    }
    if (CSettings* settings = Settings()) {
      WriteMerge(*settings, Entry(params, "data"), writer);
    } else {
      writer.WriteError("CSettings doesn't exits");
      Help(name, writer);
    }
    if (CGameStates* states = States()) states->SetState(state);
    return;
  }
  if (Is(name, "Quit") || Is(name, "Exit")) {
    if (CGameApp* app = CGameApp::GetInstance()) app->RequestQuit();
  }
}

void CDbgCommands::Help(const HashStringNS& name, qot::CTextWriter& writer) {
  writer.WriteTitle("> %s Help", name.c_str());
  const char* command = name.c_str();
  if (Is(name, "MemoryLog")) {
    writer.WriteLine("Shows the current state of the application's memory.");
  } else if (Is(name, "TestRes")) {
    writer.WriteLine("Only for testing if a resource arrives ok to the client");
  } else if (Is(name, "RaiseAction")) {
    writer.WriteTitle("%s Action name", command);
    writer.WriteLine("Raise the action");
  } else if (Is(name, "SetState")) {
    writer.WriteTitle("%s StateName", command);
    writer.WriteLine("Set the State");
  } else if (Is(name, "SetSettings")) {
    writer.WriteTitle("%s data [ .SettingName0 SettingVal0 .SettingName1 SettingVal1  ] }", command);
    writer.WriteLine("Modify the settings");
  } else if (Is(name, "SetStateCombo")) {
    writer.WriteTitle("%s .State StateName .data [ .SettingName0 SettingVal0 .SettingName1 SettingVal1  ] }",
                      command);
    writer.WriteLine("Modify the module settings and THEN set an State");
  } else if (Is(name, "Quit") || Is(name, "Exit")) {
    writer.WriteTitle("%s Quits Application.", command);
  }
}

}  // namespace qoz::qoztest
