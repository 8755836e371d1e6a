#pragma once
// The messages of the WebSocket remote-control server on its channel ("ToolsChannel"). Both carry a
// pointer to an editable resource cell: the command to send to the tool, or the command received
// from it (the root of a resource that lives only while the message is delivered).
namespace qoz::res {
class CEditResRef;
}

namespace qoz::game {

struct TMsgWebSocketSendCommand {
  const res::CEditResRef* mCommand = nullptr;
};

struct TMsgWebSocketCommandReceived {
  const res::CEditResRef* mCommand = nullptr;
};

}  // namespace qoz::game
