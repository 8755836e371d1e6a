#pragma once
// Developer-console commands: handlers registered by name with a help text. The remote debugging
// service serves them to the console tool; RunCommand lets the engine and tests run one directly.
#include "qot/debug/CTextWriter.h"
#include "qot/strings/HashString.h"

namespace qoz::gut {

class ICommandHandler {
 public:
  virtual ~ICommandHandler() = default;
  virtual void ExecuteCommand(const qot::HashStringNS& name, qot::CTextWriter& writer) = 0;
  virtual void GetCommandHelp(const qot::HashStringNS& name, qot::CTextWriter& writer) = 0;
};

// A name is held once: registering it again gives it to the new handler.
void RegisterCommand(const qot::HashStringNS& name, ICommandHandler* handler);
// Every name of that handler.
void UnregisterCommand(ICommandHandler* handler);
// False when no handler holds the name.
bool RunCommand(const qot::HashStringNS& name, qot::CTextWriter& writer);
bool GetCommandHelp(const qot::HashStringNS& name, qot::CTextWriter& writer);
bool IsCommandRegistered(const qot::HashStringNS& name);

}  // namespace qoz::gut
