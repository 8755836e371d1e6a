// The offer wall's answers as the game reads them (balance, spend, views, full-screen ads), and the
// requests the /offerwall/ service of quillbrawler_services reads from whoever reaches its port. The
// first byte picks the side.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzFormatTypes.h"
#include "Services.h"
#include "ServicesHttp.h"
#include "ServicesOfferWall.h"
#include "Social/tapjoy/COfferWallClient.h"
#include "res/EditRes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace qoz;
  using social::tapjoy::COfferWallClient;
  if (size == 0) return 0;
  const bool service = data[0] & 1;
  ++data, --size;
  if (!service) {
    fuzz::FormatTypes();
    res::EditRes answer;
    if (!CRestApi::ReadAnswer(data, u32(size), answer)) return 0;
    const res::CEditResRef root = answer.GetRoot();
    u32 points = 0, earned = 0, spent = 0, ms = 0;
    bool confirmed = false, available = false;
    if (COfferWallClient::ReadBalance(root, points, earned) &&
        (points > COfferWallClient::kMaxAmount || earned > COfferWallClient::kMaxAmount))
      __builtin_trap();
    if (COfferWallClient::ReadSpend(root, confirmed, spent) && spent > COfferWallClient::kMaxAmount) __builtin_trap();
    if (COfferWallClient::ReadView(root, ms) && ms > COfferWallClient::kMaxViewMs) __builtin_trap();
    if (COfferWallClient::ReadFullScreenAd(root, available, ms) && ms > COfferWallClient::kMaxViewMs) __builtin_trap();
    return 0;
  }
  static quill::services::COfferWallService* wall = [] {
    auto* s = new quill::services::COfferWallService();
    std::string error;
    s->Open(":memory:", error);
    return s;
  }();
  const std::string body(reinterpret_cast<const char*>(data), size);
  for (const char* path : {"/offerwall/connect", "/offerwall/points", "/offerwall/spend", "/offerwall/offers",
                           "/offerwall/fullscreen"}) {
    quill::services::THttpRequest request;
    const std::string text = std::string("POST ") + path + " HTTP/1.1\r\nContent-Length: " +
                             std::to_string(body.size()) + "\r\n\r\n" + body;
    if (quill::services::ParseHttpRequest(text.data(), text.size(), request).state !=
        quill::services::EHttpParse::Complete)
      return 0;
    wall->Handle(request);
  }
  // The admin side takes the same bodies (its token checked before it is reached).
  wall->Admin("POST", "/credit", "", nullptr);
  return 0;
}
