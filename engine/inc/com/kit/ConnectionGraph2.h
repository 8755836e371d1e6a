#pragma once
// The connection graph: the systems the application has taken into its graph, and the report of
// each one lost (its connection closed or dropped) to the listener, once.
#include <vector>

#include "com/kit/RakPeer.h"

namespace qoz::com::kit {

class IConnectionGraphListener {
 public:
  virtual ~IConnectionGraphListener() = default;
  virtual void OnLostSystem(const SystemAddress& address) = 0;
};

class ConnectionGraph2 : public PluginInterface2 {
 public:
  static constexpr const char* kName = "ConnectionGraph2";
  static constexpr u32 kMaxParticipants = 1024;

  const char* GetName() const { return kName; }
  void SetListener(IConnectionGraphListener* listener) { mListener = listener; }
  // False for an unassigned GUID or a full graph; a GUID added again takes the new address.
  bool AddParticipant(const SystemAddress& address, const RakNetGUID& guid);
  void RemoveParticipant(const RakNetGUID& guid);
  bool IsParticipant(const RakNetGUID& guid) const;
  u32 GetParticipantCount() const { return u32(mParticipants.size()); }
  void Clear() { mParticipants.clear(); }

  void OnClosedConnection(const SystemAddress& address, RakNetGUID guid, PI2_LostConnectionReason reason) override;
  void OnRakPeerShutdown() override { Clear(); }

 private:
  struct TParticipant {
    RakNetGUID guid;
    SystemAddress address;
  };
  IConnectionGraphListener* mListener = nullptr;
  std::vector<TParticipant> mParticipants;
};

}  // namespace qoz::com::kit
