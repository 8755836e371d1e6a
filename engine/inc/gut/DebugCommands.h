#pragma once
// Developer-console commands: handlers registered by name with a help text. The remote debugging
// service serves them to the console tool; RunCommandLine runs one typed line (what the console
// sends) and RunCommand runs one by name, so the engine and tests can reach them directly.
#include "qot/debug/CTextWriter.h"
#include "qot/strings/HashString.h"
#include "res/resLock.h"

namespace qoz::gut {

class ICommandHandler {
 public:
  virtual ~ICommandHandler() = default;
  // The arguments are the rest of the console line as a resource dictionary (empty when the line
  // had nothing after the name).
  virtual void ExecuteCommand(const qot::HashStringNS& name, const resLock& arguments, qot::CTextWriter& writer) = 0;
  virtual void GetCommandHelp(const qot::HashStringNS& name, qot::CTextWriter& writer) = 0;
};

// The longest console line RunCommandLine takes; a longer one is refused unread.
constexpr u32 kMaxCommandLine = 64 * 1024;

// A name is held once: registering it again gives it to the new handler.
void RegisterCommand(const qot::HashStringNS& name, ICommandHandler* handler);
// Every name of that handler.
void UnregisterCommand(ICommandHandler* handler);
// False when no handler holds the name. Without arguments the handler gets an empty dictionary.
bool RunCommand(const qot::HashStringNS& name, qot::CTextWriter& writer);
bool RunCommand(const qot::HashStringNS& name, const resLock& arguments, qot::CTextWriter& writer);
// A console line: the command's name up to the first blank, then the pairs of a dictionary in the
// resource text form (".ActiveSets [ A B ]"). False when no handler holds the name. A rest that does
// not read as dictionary pairs (or a line over kMaxCommandLine) runs nothing: the writer gets the
// error and the command's help.
bool RunCommandLine(const char* line, qot::CTextWriter& writer);
bool GetCommandHelp(const qot::HashStringNS& name, qot::CTextWriter& writer);
bool IsCommandRegistered(const qot::HashStringNS& name);
// The names held, in order of registration (the remote console's "help" lists them).
u32 GetCommandCount();
// The empty name past the end.
qot::HashStringNS GetCommandName(u32 index);

}  // namespace qoz::gut
