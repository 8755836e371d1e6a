#include "Multiplayer/comMultiplayer.h"

#include "Multiplayer/CMultiplayer_Qozavia.h"
#include "Multiplayer/CMultiplayer_RakNet.h"

namespace qoz {
namespace com {

namespace {
CMultiplayerFactory* gFirstFactory = nullptr;
}  // namespace

CMultiplayer::~CMultiplayer() { Stop(); }

void CMultiplayer::Stop() {
  if (!mStarted) return;
  if (mOwnerCallbacks)
    for (u32 i = 0; i < mCallbacks.size(); ++i)
      if (mCallbacks[i] == mOwnerCallbacks) {
        mCallbacks.erase(mCallbacks.begin() + i);
        break;
      }
  mOwnerCallbacks = nullptr;
  mOwner = TListener();
  mListeners.clear();
  mStarted = false;
}

s32 CMultiplayer::GetTimeout(s32 operation) const {
  switch (operation) {
    case eTimeout_CreateGame:
    case eTimeout_JoinGame:
    case eTimeout_QuickMatch:
    case eTimeout_ConnectServices:
      return 90000;
    case eTimeout_CloseSessions:
    case eTimeout_LoadGame:
      return 15000;
    case eTimeout_CloseBackEnds:
      return 10000;
    default:
      return -1;
  }
}

bool CMultiplayer::Init(const TListener& owner, comMultiplayerCallBackInterface* callbacks) {
  Stop();
  mDevelop = false;
  mStarted = true;
  if (!owner.is_null()) mListeners.push_back(owner);
  mOwner = owner;
  mOwnerCallbacks = callbacks;
  if (callbacks) mCallbacks.push_back(callbacks);
  return true;
}

void CMultiplayer::AddListener(const TListener& listener) {
  if (!listener.is_null()) mListeners.push_back(listener);
}

void CMultiplayer::RemoveListener(const TListener& listener) {
  for (u32 i = mListeners.size(); i-- > 0;)
    if (mListeners[i] == listener) mListeners.erase(mListeners.begin() + i);
}

void CMultiplayer::Notify(EResult result, const HashStringCS& key, const HashStringCS& text, const HashStringCS& extra) {
  comMultiplayer self(this);
  const dtl::vector<TListener> pass = mListeners;
  for (const TListener& listener : pass) {
    bool registered = false;
    for (const TListener& l : mListeners) registered = registered || l == listener;
    if (registered) listener(self, result, key, text, extra);
  }
}

void CMultiplayer::NotifyCallbacks(const char* text, s32 a, s32 b) {
  const dtl::vector<comMultiplayerCallBackInterface*> pass = mCallbacks;
  for (comMultiplayerCallBackInterface* c : pass) c->OnMultiplayerCallback(text, a, b);
}

void CMultiplayerFactory::RegisterFactory(CMultiplayerFactory* factory) {
  if (!factory) return;
  for (CMultiplayerFactory* f = gFirstFactory; f; f = f->mNext)
    if (f == factory) return;
  factory->mNext = gFirstFactory;
  gFirstFactory = factory;
}

void CMultiplayerFactory::UnregisterFactory(CMultiplayerFactory* factory) {
  for (CMultiplayerFactory** link = &gFirstFactory; *link; link = &(*link)->mNext)
    if (*link == factory) {
      *link = factory->mNext;
      factory->mNext = nullptr;
      return;
    }
}

CMultiplayerFactory* CMultiplayerFactory::GetFirst() { return gFirstFactory; }

}  // namespace com

comMultiplayer::comMultiplayer() { com::RegisterQozaviaFactory(), com::RegisterRakNetFactory(); }

comMultiplayer::comMultiplayer(com::CMultiplayer* object) : mObject(object) { com::RegisterQozaviaFactory(), com::RegisterRakNetFactory(); }

bool comMultiplayer::IsAvailable(const qot::HashStringNS& name) {
  com::RegisterQozaviaFactory(), com::RegisterRakNetFactory();
  for (com::CMultiplayerFactory* f = com::CMultiplayerFactory::GetFirst(); f; f = f->GetNext())
    if (f->GetName() == name && f->IsAvailable()) return true;
  return false;
}

bool comMultiplayer::Create(comMultiplayer& out, const qot::HashStringNS& name,
                            const com::CMultiplayerFactory::TCreate& args) {
  out.Reset();
  com::RegisterQozaviaFactory(), com::RegisterRakNetFactory();
  for (com::CMultiplayerFactory* f = com::CMultiplayerFactory::GetFirst(); f; f = f->GetNext()) {
    if (f->GetName() != name) continue;
    if (com::CMultiplayer* created = f->Create(args)) {
      out.mObject.reset(created);
      break;
    }
  }
  return out.IsValid();
}

void comMultiplayer::Stop() const {
  if (mObject) mObject->Stop();
}
qot::HashStringNS comMultiplayer::GetName() const { return mObject ? mObject->GetName() : qot::HashStringNS(); }
bool comMultiplayer::HasAttribute(const qot::HashStringNS& attribute) const {
  return mObject && mObject->HasAttribute(attribute);
}
s32 comMultiplayer::GetTimeout(s32 operation) const { return mObject ? mObject->GetTimeout(operation) : 0; }
void comMultiplayer::DestroyGameSession(const comGameSession& session) const {
  if (mObject) mObject->DestroyGameSession(session);
}
bool comMultiplayer::CreateHostSession(comGameSession& out, const CPropTable& match, const CPropTable& player,
                                       const com::CMultiplayer::TSessionOwner& owner,
                                       comGameSessionCallBackInterface* cb) const {
  return mObject && mObject->CreateHostSession(out, match, player, owner, cb);
}
bool comMultiplayer::CreateHostSessionRemote(comGameSession& out, const CPropTable& match, const CPropTable& player,
                                             const com::CMultiplayer::TSessionOwner& owner,
                                             comGameSessionCallBackInterface* cb) const {
  return mObject && mObject->CreateHostSessionRemote(out, match, player, owner, cb);
}
bool comMultiplayer::CreateClientSession(comGameSession& out, const CPropTable& match, const CPropTable& player,
                                         const com::CMultiplayer::TSessionOwner& owner,
                                         comGameSessionCallBackInterface* cb) const {
  return mObject && mObject->CreateClientSession(out, match, player, owner, cb);
}
bool comMultiplayer::CreateClientSessionById(comGameSession& out, const CPropTable& match, const CPropTable& player,
                                             const com::CMultiplayer::TSessionOwner& owner,
                                             comGameSessionCallBackInterface* cb) const {
  return mObject && mObject->CreateClientSessionById(out, match, player, owner, cb);
}
bool comMultiplayer::QuickMatch(comGameSession& out, const CPropTable& match, const CPropTable& player,
                                const com::CMultiplayer::TSessionOwner& owner,
                                comGameSessionCallBackInterface* cb) const {
  return mObject && mObject->QuickMatch(out, match, player, owner, cb);
}
bool comMultiplayer::QuickMatchInvitedParty(comGameSession& out, const CPropTable& match, const CPropTable& player,
                                            const com::CMultiplayer::TSessionOwner& owner,
                                            comGameSessionCallBackInterface* cb) const {
  return mObject && mObject->QuickMatchInvitedParty(out, match, player, owner, cb);
}
void comMultiplayer::GetParty(comParty& out) const {
  if (mObject)
    mObject->GetParty(out);
  else
    out = comParty();
}
bool comMultiplayer::GetServerInfo(qotNetInt64& id, dtl::string& address, s32& port) const {
  if (mObject) return mObject->GetServerInfo(id, address, port);
  id = qotNetInt64();
  address.clear();
  port = 0;
  return false;
}
bool comMultiplayer::QuickMatchCancel() const { return mObject && mObject->QuickMatchCancel(); }
s32 comMultiplayer::GetConnectionQuality() const { return mObject ? mObject->GetConnectionQuality() : 0; }
void comMultiplayer::OnEnterBackground() const {
  if (mObject) mObject->OnEnterBackground();
}
void comMultiplayer::OnEnterForeground() const {
  if (mObject) mObject->OnEnterForeground();
}
const char* comMultiplayer::GetDebugRowText(const qotNetInt64& player, s32 number, s32 column) const {
  return mObject ? mObject->GetDebugRowText(player, number, column) : nullptr;
}
const comNetStats* comMultiplayer::GetStats() const { return mObject ? &mObject->GetStats() : nullptr; }
const char* comMultiplayer::GetDebugColumnName(s32 column) const {
  return mObject ? mObject->GetDebugColumnName(column) : nullptr;
}
s32 comMultiplayer::GetDebugColumnWidth(s32 column) const {
  return mObject ? mObject->GetDebugColumnWidth(column) : 50;
}
void comMultiplayer::SetParam(s32 a, s32 b) const {
  if (mObject) mObject->SetParam(a, b);
}
s32 comMultiplayer::GetParam(s32 a) const { return mObject ? mObject->GetParam(a) : 0; }
bool comMultiplayer::CreateMatchBrowser(comMatchBrowser& out, const CPropTable& search,
                                        const com::IMatchBrowser::TResultDelegate& listener) const {
  return mObject && mObject->CreateMatchBrowser(out, search, listener);
}
void comMultiplayer::SetDevelopMode(bool on) const {
  if (mObject) mObject->SetDevelopMode(on);
}
bool comMultiplayer::OnInputEvent(const qot::input::TInputEvent& event) const {
  return mObject && mObject->OnInputEvent(event);
}
void comMultiplayer::RequestClose() const {
  if (mObject) mObject->RequestClose();
}
void comMultiplayer::AddListener(const com::CMultiplayer::TListener& listener) const {
  if (mObject) mObject->AddListener(listener);
}
void comMultiplayer::RemoveListener(const com::CMultiplayer::TListener& listener) const {
  if (mObject) mObject->RemoveListener(listener);
}

}  // namespace qoz
