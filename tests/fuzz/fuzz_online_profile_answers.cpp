// The online profile service's answers as the storage module reads them: the first byte picks the
// reader (profile, reduced list, token, friends, stats with its orders, orders acknowledged,
// registration), its top bit marks a failed call, the rest is the JSON answer. The responses go out
// on an "Application" channel nobody listens on, so what they carry is destroyed by the module.
#include <cstddef>
#include <cstdint>
#include <string>

#include "Modules/Profile/COnlineStorageModule.h"
#include "FuzzFormatTypes.h"
#include "Game/CChannel.h"
#include "res/EditRes.h"

using namespace qoz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::FormatTypes();
  if (size < 1 || size > (1u << 16)) return 0;
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  res::EditRes answer;
  if (qot::JSONToEditRes(&answer, text.c_str()) != 1) return 0;
  game::CChannel application("Application");
  game::COnlineStorageModule module;
  res::CEditResRef root = answer.GetRoot();
  const bool error = (data[0] & 0x80) != 0;
  using M = game::COnlineStorageModule;
  void (M::*const readers[])(res::CEditResRef&, bool, s32) = {
      &M::OnRestProfile, &M::OnRestReducedProfiles, &M::OnRestToken,     &M::OnRestFriends,
      &M::OnRestGetStats, &M::OnRestStats,          &M::OnRestRegister, &M::OnRestMerge,
  };
  (module.*readers[(data[0] & 0x7F) % (sizeof readers / sizeof readers[0])])(root, error, 1);
  return 0;
}
