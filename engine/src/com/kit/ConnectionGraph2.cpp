#include "com/kit/ConnectionGraph2.h"

namespace qoz::com::kit {

bool ConnectionGraph2::AddParticipant(const SystemAddress& address, const RakNetGUID& guid) {
  if (!guid.IsAssigned()) return false;
  for (TParticipant& p : mParticipants)
    if (p.guid == guid) {
      p.address = address;
      return true;
    }
  if (mParticipants.size() >= kMaxParticipants) return false;
  mParticipants.push_back({guid, address});
  return true;
}

void ConnectionGraph2::RemoveParticipant(const RakNetGUID& guid) {
  for (size_t i = 0; i < mParticipants.size(); ++i)
    if (mParticipants[i].guid == guid) {
      mParticipants.erase(mParticipants.begin() + long(i));
      return;
    }
}

bool ConnectionGraph2::IsParticipant(const RakNetGUID& guid) const {
  for (const TParticipant& p : mParticipants)
    if (p.guid == guid) return true;
  return false;
}

void ConnectionGraph2::OnClosedConnection(const SystemAddress& address, RakNetGUID guid, PI2_LostConnectionReason reason) {
  (void)reason;
  if (!IsParticipant(guid)) return;
  RemoveParticipant(guid);
  if (mListener) mListener->OnLostSystem(address);
}

}  // namespace qoz::com::kit
