#include "gut/DebugCommands.h"

#include "qot/dtl/pair.h"
#include "qot/dtl/vector.h"
#include "qot/streams/CMemInputStream.h"
#include "res/CRes.h"
#include "res/EditRes.h"
#include "res/ParseText.h"

namespace qoz::gut {
namespace {

using TEntry = dtl::pair<qot::HashStringNS, ICommandHandler*>;

// Longer than any command a handler registers.
constexpr u32 kMaxCommandName = 255;

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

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

bool RunCommand(const qot::HashStringNS& name, qot::CTextWriter& writer) { return RunCommandLine(name.c_str(), writer); }

bool RunCommand(const qot::HashStringNS& name, const resLock& arguments, qot::CTextWriter& writer) {
  ICommandHandler* handler = Find(name);
  if (handler) handler->ExecuteCommand(name, arguments, writer);
  return handler != nullptr;
}

bool RunCommandLine(const char* line, qot::CTextWriter& writer) {
  if (!line) line = "";
  u32 length = 0;
  while (line[length] && length <= kMaxCommandLine) ++length;
  const char* nameBegin = line;
  while (IsBlank(*nameBegin)) ++nameBegin;
  const char* nameEnd = nameBegin;
  while (*nameEnd && !IsBlank(*nameEnd) && u32(nameEnd - line) < kMaxCommandLine) ++nameEnd;
  const u32 nameLength = u32(nameEnd - nameBegin);
  if (nameLength == 0 || nameLength > kMaxCommandName) return false;
  char nameText[kMaxCommandName + 1];
  for (u32 i = 0; i < nameLength; ++i) nameText[i] = nameBegin[i];
  nameText[nameLength] = 0;
  const qot::HashStringNS name(nameText);
  ICommandHandler* handler = Find(name);
  if (!handler) return false;
  if (length > kMaxCommandLine) {
    writer.WriteError("The command line is longer than %u characters.", kMaxCommandLine);
    handler->GetCommandHelp(name, writer);
    return true;
  }

  // The rest of the line is the inside of a dictionary: it is read between braces, the closing
  // one on a line of its own so that a comment at the end of the line cannot swallow it.
  const char* rest = nameEnd;
  const u32 restLength = length - u32(rest - line);
  dtl::vector<char> text;
  text.resize(restLength + 3);
  if (text.size() != restLength + 3) return true;
  text[0] = '{';
  for (u32 i = 0; i < restLength; ++i) text[1 + i] = rest[i];
  text[restLength + 1] = '\n';
  text[restLength + 2] = '}';
  qot::CMemInputStream stream(text.data(), text.size());
  res::EditRes tree;
  res::TTextParseError error;
  res::CRes arguments;
  if (!res::ParseTextToEditRes(&stream, tree, &error) || !res::EditRes::ToRes(tree, arguments)) {
    writer.WriteError("%s: %s", name.c_str(), error.mMessage[0] ? error.mMessage : "the arguments could not be read");
    handler->GetCommandHelp(name, writer);
    return true;
  }
  // A '}' of the line's own closed the dictionary before the one added here: the rest was not read.
  if (error.mPosition != text.size()) {
    writer.WriteError("%s: unexpected '}' in the arguments", name.c_str());
    handler->GetCommandHelp(name, writer);
    return true;
  }
  handler->ExecuteCommand(name, resLock(&arguments), writer);
  return true;
}

bool GetCommandHelp(const qot::HashStringNS& name, qot::CTextWriter& writer) {
  ICommandHandler* handler = Find(name);
  if (handler) handler->GetCommandHelp(name, writer);
  return handler != nullptr;
}

bool IsCommandRegistered(const qot::HashStringNS& name) { return Find(name) != nullptr; }

u32 GetCommandCount() { return Commands().size(); }

qot::HashStringNS GetCommandName(u32 index) {
  return index < Commands().size() ? Commands()[index].first : qot::HashStringNS();
}

}  // namespace qoz::gut
