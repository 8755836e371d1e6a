#pragma once
// qoz::qoztest::CDbgCommands: the application service "DbgCommands", the remote console's commands
// for the running game: "MemoryLog", "TestRes", "SetState", "RaiseAction", "SetSettings",
// "SetStateCombo", "Quit" and "Exit". It registers them with the debug server's "Command" service
// when it is made, so the application makes it once the debug server exists; made without one, it
// registers nothing.
#include "com/debug/CDebugService_ServerCommand.h"
#include "gut/IAppService.h"

namespace qoz::qoztest {

class CDbgCommands : public TAppService<CDbgCommands>, public qot::dbg::IDbgCommand {
 public:
  CDbgCommands();
  ~CDbgCommands() override;

  qot::HashStringNS GetName() override { return qot::HashStringNS("DbgCommands"); }
  void Execute(const qot::HashStringNS& name, const resLock& params, qot::CTextWriter& writer) override;
  void Help(const qot::HashStringNS& name, qot::CTextWriter& writer) override;

  // One made with the engine's allocator, as the application destroys its services (the
  // application's hook).
  static IAppService* Create();

  static u32 GetCommandCount();
  static const char* GetCommandName(u32 index);
};

}  // namespace qoz::qoztest
