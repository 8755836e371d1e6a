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

bool comParty::GetServerInfo(qotNetInt64* id, qot::HashStringNS* address, u16* port) const {
  if (!mParty) return false;
  if (id) *id = mParty->mId;
  if (address) *address = mParty->mRelayAddress;
  if (port) *port = mParty->mRelayPort;
  return true;
}

void comParty::AddResultDelegate(const TResultDelegate& delegate) const {
  if (mParty) mParty->AddListener(delegate);
}
void comParty::RemoveResultDelegate(const TResultDelegate& delegate) const {
  if (mParty) mParty->RemoveListener(delegate);
}

namespace com {

bool CParty::Init() {
  End();
  mActive = true;
  return true;
}

void CParty::End() {
  if (!mActive) return;
  mActive = false;
  mMembers.clear();
}

comParty::TMember* CParty::FindMember(const qotNetInt64& id) {
  for (comParty::TMember& member : mMembers)
    if (member.mId == id) return &member;
  return nullptr;
}

void CParty::RemoveMember(const qotNetInt64& id) {
  for (u32 i = mMembers.size(); i-- > 0;)
    if (mMembers[i].mId == id) mMembers.erase(mMembers.begin() + i);
}

comParty::TMember* CParty::SetMember(const CPropTable& properties, const qotNetInt64& id) {
  comParty::TMember* member = FindMember(id);
  if (!member) {
    member = mMembers.push_back(comParty::TMember(id, CPropTable()));
    if (!member) return nullptr;
  }
  if (!member->mProperties.HasBody()) member->mProperties.CreateBody();
  CPropTable::Merge(member->mProperties, properties);
  return member;
}

void CParty::AddMember(const qotNetInt64& id, const CPropTable& properties) {
  if (FindMember(id)) return;
  comParty::TMember* member = SetMember(properties, id);
  if (!member) return;
  // Listeners may change the list: they see a copy.
  const comParty::TMember announced = *member;
  Notify(comParty::eResult_MemberJoined, &announced);
}

void CParty::OnLogin(const qotNetInt64& partyId, const qotNetInt64& leaderId,
                     const dtl::vector<comParty::TMember>& members) {
  mId = partyId;
  mLeaderId = leaderId;
  for (const comParty::TMember& member : members) AddMember(member.mId, member.mProperties);
}

void CParty::OnPartyJoined(const qotNetInt64& partyId, const qotNetInt64& leaderId,
                           const dtl::vector<comParty::TMember>& members) {
  mId = partyId;
  ClearMembers();
  mLeaderId = leaderId;
  Notify(comParty::eResult_PartyJoined, nullptr);
  for (const comParty::TMember& member : members) AddMember(member.mId, member.mProperties);
}

void CParty::OnMemberJoined(const qotNetInt64& partyId, const qotNetInt64& id, const CPropTable& properties) {
  if (partyId == mId) AddMember(id, properties);
}

void CParty::OnMemberLeft(const qotNetInt64& partyId, const qotNetInt64& id) {
  if (!(partyId == mId)) return;
  const comParty::TMember* member = FindMember(id);
  if (!member) return;
  const comParty::TMember leaving = *member;
  Notify(comParty::eResult_MemberLeft, &leaving);
  RemoveMember(id);
}

void CParty::OnLeaderChanged(const qotNetInt64& partyId, const qotNetInt64& leaderId) {
  if (!(partyId == mId)) return;
  const comParty::TMember* member = FindMember(leaderId);
  if (!member) return;
  mLeaderId = leaderId;
  const comParty::TMember leader = *member;
  Notify(comParty::eResult_LeaderChanged, &leader);
}

void CParty::OnPartyLeft() {
  mId = qotNetInt64();
  ClearMembers();
  Notify(comParty::eResult_PartyLeft, nullptr);
}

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
