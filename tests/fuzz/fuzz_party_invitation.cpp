// A party invitation comes from outside twice: as a push notification's custom data (JSON the
// gateway or a development host delivered) and as the resource text of the launch options "PN_Party"
// and "PN_Match". The first input byte picks the reader; the rest is the text. Each reader either
// refuses the input or yields an invitation within its bounds, and the join configurations made from
// it name a bounded address and a port from 1 to 65535.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Modules/Multiplayer/PartyInvitation.h"
#include "qot/ptable/CPropHolder.h"
#include "qot/ptable/CUtilTypes.h"
#include "qot/strings/CHStrMgr.h"
#include "qot/tasks/CQueueManager.h"
#include "res/UtilTypesFill.h"
#include "com/comInvitations.h"
#include "com/comPlayerInfo.h"
#include "res/CRes.h"
#include "res/EditRes.h"
#include "res/FormatConvert.h"

using namespace qoz;

namespace {

// Interned names, the property holder, task queues, and one type catalogue that reads property
// tables, resources and JSON.
bool Ready() {
  static const bool ready = [] {
    qot::CHStrMgr::Init();
    CreatePropHolder();
    static qotQueueManager queues;
    qot::CreateQueueManager(queues, 1);
    qot::SetQueueManager(queues);
    static qot::CUtilTypes types;
    res::FillUtilTypes(types);
    qot::FillFormatConverters(types);
    return true;
  }();
  return ready;
}

void Check(const resLock& root) {
  game::party::TInviteParty invite;
  if (game::party::ReadInviteParty(root, invite) && invite.mInviter.GetLength() > game::party::kMaxInviterName) abort();
  CPropTable party;
  if (comPartyInviteToConfig(party, root.DictFind("InviteParty")) == 1) {
    const size_t length = std::strlen(comTableInfo::GetServerAddr(party));
    if (length == 0 || length > kMaxInvitationAddress || comTableInfo::GetServerPort(party) == 0) abort();
  }
  CPropTable match;
  if (comMatchInviteToConfig(match, root) == 1 && match.Size() > kMaxMatchInviteParams) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  Ready();
  const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  if (data[0] & 1) {
    res::CRes option;
    if (game::party::ParseInvitationOption(text.c_str(), option)) Check(resLock(&option));
    return 0;
  }
  res::EditRes tree;
  if (qot::JSONToEditRes(&tree, text.c_str()) != 1 || tree.FindRoot().IsEmpty()) return 0;
  res::CRes payload;
  if (res::EditRes::ToRes(tree, payload)) Check(resLock(&payload));
  return 0;
}
