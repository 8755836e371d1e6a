#include "com/debug/CDebugService_ServerCommand.h"

#include "gut/DebugCommands.h"
#include "qot/mem/CreateObjects.h"
#include "res/CRes.h"
#include "res/EditRes.h"
#include "sal/crt.h"

namespace qoz::qot::dbg {

namespace {

// Made at each use: a name kept in a static would outlive the string table it was made in.
HashStringNS HelpName() { return HashStringNS("help"); }

// The command a request names: an id or a string of at most kMaxNameLength characters.
HashStringNS RequestedName(const resLock& cell) {
  const u32 type = cell.GetType();
  if (type != res::TYPE_ID && type != res::TYPE_STRING) return HashStringNS();
  if (type == res::TYPE_STRING && cell.GetSize() > CDebugService_ServerCommand::kMaxNameLength) return HashStringNS();
  const HashStringNS name = cell.AsId(HashStringNS());
  if (sal::StrLen(name.c_str()) > CDebugService_ServerCommand::kMaxNameLength) return HashStringNS();
  return name;
}

bool StillListed(const CDebugService_ServerCommand& service, const HashStringNS& name, IDbgCommand* handler) {
  for (const CDebugService_ServerCommand::TListening& command : service.GetCommands()) {
    if (command.mName != name) continue;
    for (IDbgCommand* listed : command.mHandlers)
      if (listed == handler) return true;
  }
  return false;
}

}  // namespace

CDebugService_ServerCommand::~CDebugService_ServerCommand() {
  CDebugService_ServerCommand::Detach();
  mCommands.clear();
}

bool CDebugService_ServerCommand::Init(CDebugMgr* manager) {
  Detach();
  if (!CDebugService_Server::Attach(manager, HashStringNS("Command"), true)) {
    Detach();
    return false;
  }
  mWriter = cfg::CreateObject<CTextWriter>(0);
  if (mWriter) mWriter->SetMaxLines(kMaxReplyLines);
  mRemoteCommand =
      RegisterResHandler("RemoteCommand", TResHandler(this, &CDebugService_ServerCommand::OnRemoteCommand));
  mCommandOutput = GetMsgDescRes("CommandOutput");
  AddCommand(HelpName(), this);
  return true;
}

void CDebugService_ServerCommand::Detach() {
  if (!IsAttached()) return;
  RemoveCommand(this);
  if (mRemoteCommand.IsValid())
    UnregisterResHandler(mRemoteCommand, TResHandler(this, &CDebugService_ServerCommand::OnRemoteCommand));
  mRemoteCommand = qotNetMsgDesc();
  mCommandOutput = qotNetMsgDesc();
  cfg::DestroyObject(0, mWriter);
  mWriter = nullptr;
  CDebugService_Server::Detach();
}

IDbgCommand* CDebugService_ServerCommand::AddCommand(const HashStringNS& name, IDbgCommand* handler) {
  if (!handler || name.IsEmpty()) return nullptr;
  for (TListening& command : mCommands) {
    if (command.mName != name) continue;
    return command.mHandlers.push_back(handler) ? handler : nullptr;
  }
  TListening added;
  added.mName = name;
  if (!added.mHandlers.push_back(handler) || !mCommands.push_back(added)) return nullptr;
  return handler;
}

void CDebugService_ServerCommand::RemoveCommand(IDbgCommand* handler) {
  if (!handler) return;
  for (u32 i = mCommands.size(); i-- > 0;) {
    dtl::vector<IDbgCommand*>& handlers = mCommands[i].mHandlers;
    for (u32 j = handlers.size(); j-- > 0;)
      if (handlers[j] == handler) handlers.erase(handlers.begin() + j);
    if (handlers.empty()) mCommands.erase(mCommands.begin() + i);
  }
}

const CDebugService_ServerCommand::TListening* CDebugService_ServerCommand::Find(const HashStringNS& name) const {
  for (const TListening& command : mCommands)
    if (command.mName == name) return &command;
  return nullptr;
}

void CDebugService_ServerCommand::OnRemoteCommand(qotNetConnection&, resLock& root) { RunRequest(root); }

void CDebugService_ServerCommand::RunRequest(const resLock& request) {
  if (!mWriter || request.GetType() != res::TYPE_DICT) return;
  // A command that sends a command would reuse the writer under its own reply.
  if (mRunning) return;
  const HashStringNS name = RequestedName(request.DictFind("Command_Server"));
  if (name.IsEmpty()) return;
  const resLock params = request.DictFind("Params");
  const TListening* command = Find(name);
  if (!command) {
    // The engine's console commands answer through the same reply.
    if (!gut::IsCommandRegistered(name)) return;
    ++mRunning;
    mWriter->Clear();
    gut::RunCommand(name, params, *mWriter);
    --mRunning;
    SendReply();
    return;
  }
  // The handlers as listed when the request came: one added meanwhile waits for the next request,
  // one removed meanwhile is not called.
  const dtl::vector<IDbgCommand*> handlers = command->mHandlers;
  ++mRunning;
  for (IDbgCommand* handler : handlers) {
    if (!mWriter || !StillListed(*this, name, handler)) continue;
    mWriter->Clear();
    handler->Execute(name, params, *mWriter);
    SendReply();
  }
  --mRunning;
}

void CDebugService_ServerCommand::SendReply() {
  if (!mWriter) return;
  if (mWriter->WasCut()) {
    mWriter->SetMaxLines(kMaxReplyLines + 1);
    mWriter->WriteError("The reply was cut at %u lines.", kMaxReplyLines);
    mWriter->SetMaxLines(kMaxReplyLines);
  }
  res::EditRes edit;
  res::CRes* reply = cfg::CreateObject<res::CRes>(0, cfg::TMemoryMonitorInfo(), true);
  if (reply) {
    reply->AddRef();
    if (mWriter->ToEditRes(edit) && res::EditRes::ToRes(edit, *reply)) SendResToAll(mCommandOutput, *reply, 0);
    reply->ReleaseRef();
  }
  mWriter->Clear();
}

void CDebugService_ServerCommand::Execute(const HashStringNS& name, const resLock& params, CTextWriter& writer) {
  if (name != HelpName()) return;
  const bool noParams = !params.IsValid() || params.GetSize() == 0;
  if (noParams) {
    writer.WriteTitle("Available Commands:");
    for (const TListening& command : mCommands) writer.WriteLine("    %s", command.mName.c_str());
    for (u32 i = 0; i < gut::GetCommandCount(); ++i) {
      const HashStringNS console = gut::GetCommandName(i);
      if (!IsListed(console)) writer.WriteLine("    %s", console.c_str());
    }
    return;
  }
  const resLock first = params.GetType() == res::TYPE_ARRAY || params.GetType() == res::TYPE_DICT
                            ? (params.GetType() == res::TYPE_ARRAY ? params.Item(0u) : params.DictVal(0))
                            : params;
  const HashStringNS asked = first.AsId(HashStringNS());
  if (asked.IsEmpty()) {
    writer.WriteError("Error retrieving command name");
    return;
  }
  const TListening* command = Find(asked);
  if (!command) {
    if (gut::IsCommandRegistered(asked)) {
      writer.WriteTitle("> Help for command '%s'.", asked.c_str());
      gut::GetCommandHelp(asked, writer);
      return;
    }
    writer.WriteError("Command '%s' not found", asked.c_str());
    return;
  }
  const dtl::vector<IDbgCommand*> handlers = command->mHandlers;
  for (IDbgCommand* handler : handlers) {
    writer.WriteTitle("> Help for command '%s'.", asked.c_str());
    handler->Help(asked, writer);
  }
}

void CDebugService_ServerCommand::Help(const HashStringNS&, CTextWriter&) {}

}  // namespace qoz::qot::dbg
