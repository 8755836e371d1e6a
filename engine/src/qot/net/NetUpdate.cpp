#include "qot/net/NetUpdate.h"

namespace qoz::qot {
namespace {
ISocketManager* gSocketManager = nullptr;
}

void SetSocketManager(ISocketManager* manager) { gSocketManager = manager; }
ISocketManager* GetSocketManager() { return gSocketManager; }

void NetUpdate() {
  if (gSocketManager) gSocketManager->Update();
}

}  // namespace qoz::qot
