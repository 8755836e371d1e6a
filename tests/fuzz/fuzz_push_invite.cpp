// The account and push formats as they come from outside: the input parsed in the resource text
// syntax, then read as an invite-to-match document, as a party-invite value and as a connection
// section. Texts are cut and counts checked; nothing reads past the document.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "../support/RoomsFuzzSetup.h"
#include "com/AccountParams.h"
#include "com/comPlayerInfo.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace qoz;
  if (size > 65536 || !test::RoomsFuzzReady()) return 0;
  res::CRes flat;
  if (!test::ParseFuzzDocument(data, size, flat)) return 0;
  const resLock root(&flat);
  CPropTable table;
  table.CreateBody();
  com::ReadInviteToMatchPush(table, root);
  com::ReadPartyInvitePush(table, root);
  com::ReadPartyInvitePush(table, root.DictFind("InviteParty"));
  if (std::strlen(comTableInfo::GetServerAddr(table)) > com::kMaxAccountText) abort();
  com::TAccountParams account;
  com::ReadAccountParams(root, account);
  if (std::strlen(account.mPassword.c_str()) > com::kMaxAccountText) abort();
  return 0;
}
