#pragma once
// The fully connected mesh: the application adds the systems it has accepted as participants, and
// the mesh elects one host among them and itself, the system that has been in the mesh longest
// (its start is the plug-in's attach or its last ResetHostCalculation; equal starts go to the lower
// GUID). Each participant tells the others, once a second and whenever its list changes, how long it
// has been in the mesh and whom it holds: [u8 74][u64 ms in the mesh][u16 n][n x (u64 GUID,
// address)]. A list is taken only from a participant; the systems it names that are not yet
// participants go to the listener (and, with SetConnectOnNewRemoteConnection, are connected to).
//
// A change of host reaches the application as ID_FCM2_NEW_HOST (86), a packet the mesh makes with the
// host's GUID (one with that id from the network is dropped). Until some participant has told its
// start the host is not known and nothing is reported; with no participant left the host is this
// system.
#include <utility>
#include <vector>

#include "com/kit/RakPeer.h"

namespace qoz::com::kit {

class IMeshParticipantsListener {
 public:
  virtual ~IMeshParticipantsListener() = default;
  virtual void OnNewRemoteParticipants(const std::vector<std::pair<RakNetGUID, SystemAddress>>& found) = 0;
};

class FullyConnectedMesh2 : public PluginInterface2 {
 public:
  static constexpr const char* kName = "FullyConnectedMesh2";
  static constexpr u32 kMaxParticipants = 256;
  static constexpr u32 kInformPeriodMs = 1000;

  const char* GetName() const { return kName; }
  void SetListener(IMeshParticipantsListener* listener) { mListener = listener; }
  void SetConnectOnNewRemoteConnection(bool connect) { mConnectOnNew = connect; }

  // False for this peer's GUID, an unassigned one or a full list; a participant added again keeps
  // what it told.
  bool AddParticipant(const RakNetGUID& guid, const SystemAddress& address);
  void RemoveParticipant(const RakNetGUID& guid);
  bool IsParticipant(const RakNetGUID& guid) const;
  u32 GetParticipantCount() const { return u32(mParticipants.size()); }
  // Forgets every participant and the host, and starts this system's time in the mesh again.
  void ResetHostCalculation();
  // Unassigned while not known.
  RakNetGUID GetHostSystem() const { return mHost; }
  bool IsHostSystem() const;

  void OnAttach() override { ResetHostCalculation(); }
  PluginReceiveResult OnReceive(Packet* packet) override;
  void Update() override;
  void OnClosedConnection(const SystemAddress& address, RakNetGUID guid, PI2_LostConnectionReason reason) override;

 private:
  struct TParticipant {
    RakNetGUID guid;
    SystemAddress address;
    // The participant's start on this system's clock; 0 until it told.
    u64 start = 0;
  };
  void Inform(const RakNetGUID& target);
  void InformAll();
  void ElectHost();

  IMeshParticipantsListener* mListener = nullptr;
  bool mConnectOnNew = false;
  std::vector<TParticipant> mParticipants;
  u64 mStart = 0;
  u64 mLastInform = 0;
  RakNetGUID mHost;
};

}  // namespace qoz::com::kit
