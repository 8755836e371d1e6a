#pragma once
// "Command": the debug server's remote console. Engine and game code register console commands
// under names (RegisterCommand, DebugServerStartup.h); a debug tool sends "RemoteCommand"
// {"Command_Server": name, "Params": parameters}, every handler of the name runs in turn and each
// one's reply goes back to every subscriber as one "CommandOutput" {"Lines": [{"Type", "Text"}]}.
// The service answers "help" itself. A name it does not list runs through the engine's console
// registry (gut/DebugCommands.h), whose names "help" lists after its own.
#include "qot/debug/CDebugService.h"
#include "qot/debug/CTextWriter.h"
#include "res/resLock.h"

namespace qoz::qot::dbg {

class IDbgCommand {
 public:
  virtual ~IDbgCommand() = default;
  virtual void Execute(const HashStringNS& name, const resLock& params, CTextWriter& writer) = 0;
  virtual void Help(const HashStringNS& name, CTextWriter& writer) = 0;
};

class CDebugService_ServerCommand : public CDebugService_Server, public IDbgCommand {
 public:
  struct TListening {
    HashStringNS mName;
    // Not owned; never empty while the command is listed.
    dtl::vector<IDbgCommand*> mHandlers;
  };
  // A handler's reply is cut past this many lines, with an error line saying so.
  static constexpr u32 kMaxReplyLines = 4096;
  // The longest command name taken from a request.
  static constexpr u32 kMaxNameLength = 255;

  CDebugService_ServerCommand() = default;
  ~CDebugService_ServerCommand() override;

  // Attached as "Command", with a ring (though its replies are resources, which never enter it).
  bool Init(CDebugMgr* manager);
  void Detach() override;

  // Appends the handler to the command of that name, listed anew when absent; no check for
  // duplicates. Null for a null handler or an empty name, else the handler.
  IDbgCommand* AddCommand(const HashStringNS& name, IDbgCommand* handler);
  // Every occurrence, in every command; a command left without handlers is no longer listed.
  void RemoveCommand(IDbgCommand* handler);

  // What "RemoteCommand" does with its payload's root, callable without a connection.
  void RunRequest(const resLock& request);

  // "help".
  void Execute(const HashStringNS& name, const resLock& params, CTextWriter& writer) override;
  void Help(const HashStringNS& name, CTextWriter& writer) override;

  const dtl::vector<TListening>& GetCommands() const { return mCommands; }
  bool IsListed(const HashStringNS& name) const { return Find(name) != nullptr; }

 private:
  void OnRemoteCommand(qotNetConnection& from, resLock& root);
  const TListening* Find(const HashStringNS& name) const;
  // The writer's reply to every subscriber, then the writer cleared.
  void SendReply();

  qotNetMsgDesc mRemoteCommand;
  qotNetMsgDesc mCommandOutput;
  dtl::vector<TListening> mCommands;
  CTextWriter* mWriter = nullptr;
  // Commands removed while a request runs leave holes filled afterwards.
  u32 mRunning = 0;
};

}  // namespace qoz::qot::dbg
