// The profile save file and the online copy are resource trees from outside: whatever a tree holds
// (wrong types, missing keys, huge counts, names the shop does not know), the user profile's load of
// it in both forms stays within the tree, and what it read is written and read back.
#include <cstdint>
#include <cstdlib>

#include "FuzzGameDocument.h"
#include "FuzzProfileShop.h"
#include "Profile/CUserProfile.h"
#include "res/CEditResRef.h"
#include "res/EditRes.h"

using namespace qoz;
using namespace qoz::game;

namespace {

void WriteAndReadBack(const CUserProfile& profile, s32 full) {
  res::EditRes tree;
  res::CEditResRef root = tree.GetRoot();
  if (!WriteProfileSaveTree(root, TProfileStats(), "user", &profile)) std::abort();
  res::CEditResRef dictionary = tree.NewCell(3);
  profile.Save(dictionary, full);
  res::CRes flat;
  if (!res::EditRes::ToRes(tree, flat)) return;
  CUserProfile back;
  TProfileStats stats;
  qot::HashStringCS user;
  ReadProfileSaveTree(resLock(&flat), &stats, &user, &back);
  if (back.GetPlayerProfileCount() > profile.GetPlayerProfileCount()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  res::CRes resource;
  if (!fuzzres::ReadGameDocument(data, size, resource)) return 0;
  fuzzres::UseProfileShop();
  const resLock root(&resource);
  {
    CUserProfile fromFile;
    TProfileStats stats;
    qot::HashStringCS user;
    ReadProfileSaveTree(root, &stats, &user, &fromFile);
    WriteAndReadBack(fromFile, 1);
  }
  for (s32 full : {1, 0}) {
    CUserProfile profile;
    profile.Load(root, full);
    profile.SetActivePlayerProfile(profile.GetActiveIndex());
    WriteAndReadBack(profile, full);
    CPlayerProfile player;
    player.Load(root, full);
    u8 net[512];
    player.WriteNet(net, sizeof net);
  }
  return 0;
}
