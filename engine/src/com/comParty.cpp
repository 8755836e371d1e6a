#include "com/comParty.h"

namespace qoz {

namespace {
const dtl::vector<comParty::TMember>& NoMembers() {
  static const dtl::vector<comParty::TMember> gNone;
  return gNone;
}
}  // namespace

comParty::comParty(com::CParty* party) : mParty(party) {}

qotNetInt64 comParty::GetId() const { return mParty ? mParty->mId : qotNetInt64(); }
qotNetInt64 comParty::GetLocalMemberId() const { return mParty ? mParty->mLocalMemberId : qotNetInt64(); }
qotNetInt64 comParty::GetLeaderId() const { return mParty ? mParty->mLeaderId : qotNetInt64(); }
const dtl::vector<comParty::TMember>& comParty::GetMembers() const { return mParty ? mParty->mMembers : NoMembers(); }

const comParty::TMember* comParty::FindMember(const qotNetInt64& id) const {
  for (const TMember& m : GetMembers())
    if (m.mId == id) return &m;
  return nullptr;
}

void comParty::AddResultDelegate(const TResultDelegate& delegate) const {
  if (mParty) mParty->AddListener(delegate);
}
void comParty::RemoveResultDelegate(const TResultDelegate& delegate) const {
  if (mParty) mParty->RemoveListener(delegate);
}

namespace com {

void CParty::AddListener(const comParty::TResultDelegate& listener) {
  if (!listener.is_null()) mListeners.push_back(listener);
}

void CParty::RemoveListener(const comParty::TResultDelegate& listener) {
  for (u32 i = mListeners.size(); i-- > 0;)
    if (mListeners[i] == listener) mListeners.erase(mListeners.begin() + i);
}

void CParty::Notify(comParty::EResult result, const comParty::TMember* member) {
  comParty hold(this);
  const dtl::vector<comParty::TResultDelegate> listeners = mListeners;
  for (const comParty::TResultDelegate& listener : listeners) {
    bool present = false;
    for (const comParty::TResultDelegate& l : mListeners) present = present || l == listener;
    if (present) listener(hold, result, member);
  }
}

}  // namespace com
}  // namespace qoz
