#include "gut/DebugCommands.h"

#include "qot/dtl/pair.h"
#include "qot/dtl/vector.h"

namespace qoz::gut {
namespace {

using TEntry = dtl::pair<qot::HashStringNS, ICommandHandler*>;

dtl::vector<TEntry>& Commands() {
  static dtl::vector<TEntry> commands;
  return commands;
}

ICommandHandler* Find(const qot::HashStringNS& name) {
  dtl::vector<TEntry>& commands = Commands();
  for (u32 i = 0; i < commands.size(); ++i)
    if (commands[i].first == name) return commands[i].second;
  return nullptr;
}

}  // namespace

void RegisterCommand(const qot::HashStringNS& name, ICommandHandler* handler) {
  if (!handler || name.IsEmpty()) return;
  dtl::vector<TEntry>& commands = Commands();
  for (u32 i = 0; i < commands.size(); ++i) {
    if (commands[i].first != name) continue;
    commands[i].second = handler;
    return;
  }
  commands.push_back(TEntry(name, handler));
}

void UnregisterCommand(ICommandHandler* handler) {
  dtl::vector<TEntry>& commands = Commands();
  for (u32 i = commands.size(); i-- > 0;)
    if (commands[i].second == handler) commands.erase(commands.begin() + i);
  // An empty list holds no memory, so nothing outlives the allocators at exit.
  if (commands.empty()) commands.free_mem();
}

bool RunCommand(const qot::HashStringNS& name, qot::CTextWriter& writer) {
  ICommandHandler* handler = Find(name);
  if (handler) handler->ExecuteCommand(name, writer);
  return handler != nullptr;
}

bool GetCommandHelp(const qot::HashStringNS& name, qot::CTextWriter& writer) {
  ICommandHandler* handler = Find(name);
  if (handler) handler->GetCommandHelp(name, writer);
  return handler != nullptr;
}

bool IsCommandRegistered(const qot::HashStringNS& name) { return Find(name) != nullptr; }

}  // namespace qoz::gut
