#pragma once
// The per-frame network update. Engine networking installs its socket manager here when it starts
// and removes it when it stops; until then the update has nothing to poll.

namespace qoz::qot {

class ISocketManager {
 public:
  virtual ~ISocketManager() = default;
  // Polls every socket once and delivers its events to their handlers on the calling thread.
  virtual void Update() = 0;
};

void SetSocketManager(ISocketManager* manager);
ISocketManager* GetSocketManager();

// One network update: the socket manager's, when there is one.
void NetUpdate();

}  // namespace qoz::qot
