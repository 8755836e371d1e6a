// The ad network's answers as the game reads them (the fetch answer), and the requests the /ads/
// service of quillbrawler_services reads from whoever reaches its port. The first byte picks the side.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzFormatTypes.h"
#include "Services.h"
#include "ServicesAds.h"
#include "ServicesHttp.h"
#include "Social/ads/CAdNetworkClient.h"
#include "Social/ads/ChartboostGlue.h"
#include "res/EditRes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace qoz;
  if (size == 0) return 0;
  const bool service = data[0] & 1;
  ++data, --size;
  if (!service) {
    fuzz::FormatTypes();
    res::EditRes answer;
    if (!CRestApi::ReadAnswer(data, u32(size), answer)) return 0;
    bool served = false;
    u32 showMs = 0;
    if (social::ads::CAdNetworkClient::ReadFetch(answer.GetRoot(), served, showMs) && served &&
        showMs > social::ads::CAdNetworkClient::kMaxShowMs)
      __builtin_trap();
    // Whatever location an answer names, the delegate keeps it only when it is one.
    const char* location = social::CServiceClient::ReadText(answer.GetRoot(), "location", 1u << 20);
    social::ads::ChartboostDelegateQoz delegate;
    if (location) delegate.OnInterstitialFetched(location);
    return 0;
  }
  static quill::services::CAdsService* ads = [] {
    auto* s = new quill::services::CAdsService();
    std::string error;
    s->Open(":memory:", error);
    return s;
  }();
  const std::string body(reinterpret_cast<const char*>(data), size);
  for (const char* path : {"/ads/start", "/ads/fetch", "/ads/show"}) {
    quill::services::THttpRequest request;
    const std::string text = std::string("POST ") + path + " HTTP/1.1\r\nContent-Length: " +
                             std::to_string(body.size()) + "\r\n\r\n" + body;
    if (quill::services::ParseHttpRequest(text.data(), text.size(), request).state !=
        quill::services::EHttpParse::Complete)
      return 0;
    const quill::services::THttpReply reply = ads->Handle(request);
    if (reply.delayMs > quill::services::CAdsService::kMaxMs) __builtin_trap();
  }
  return 0;
}
