// What reaches the tweet window from outside: the addresses its pages ask for (and the redirects'
// headers that name them), the network's configured base address, and the community document's
// "TwitterConfiguration" and "MailConfiguration". The input's first line is a base address, its
// second an address for the navigation rules, the rest a response header for the redirect reader;
// the whole input is also read as a community document. Every answer is one of the rules' own, a
// redirect's address is bounded, and nothing crashes.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "FuzzGameDocument.h"
#include "Social/mail/CMail.h"
#include "Social/twitter/CTwitter.h"
#include "Social/url/CWebPageLoader.h"
#include "res/CRes.h"
#include "res/resLock.h"

using namespace qoz;
using namespace qoz::social;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  const size_t first = input.find('\n');
  const size_t second = first == std::string::npos ? std::string::npos : input.find('\n', first + 1);
  const std::string base = input.substr(0, first);
  const std::string address = first == std::string::npos ? "" : input.substr(first + 1, second - first - 1);
  const std::string header = second == std::string::npos ? "" : input.substr(second + 1);
  const twitter::THosts hosts = twitter::HostsFromBase(base.c_str());
  const twitter::TNavigation rule = twitter::TwitterNavigate(address.c_str(), hosts);
  if (rule.mFinish < twitter::kFinishNone || rule.mFinish > twitter::kFinishSuccess) abort();
  if (rule.mFinish == twitter::kFinishSuccess && !rule.mLoad) abort();
  const auto next = url::CWebPageLoader::ResolveLocation(header.data(), u32(header.size()), address.c_str());
  if (next.size() > url::CWebPageLoader::kMaxAddress) abort();
  url::CWebPageLoader::ReadStatus(reinterpret_cast<const u8*>(header.data()), u32(header.size()));
  const auto page = twitter::TweetPageAddress(hosts, address.c_str(), header.c_str());
  if (page.size() > 3 * 2 * (twitter::kMaxTweetBytes + 1) + base.size() + 64) abort();

  res::CRes resource;
  if (!fuzzres::ReadGameDocument(data, size, resource)) return 0;
  const resLock root(&resource);
  twitter::CTwitter look;
  look.LoadConfiguration(root);
  if (look.mPopUpTiming < 0 || look.mPopUpTiming > 2) abort();
  for (float c : look.mBorderColor)
    if (!(c == c)) abort();
  mail::CMail mailLook;
  mailLook.LoadConfiguration(root);
  if (mailLook.mPopUpTiming < 0 || mailLook.mPopUpTiming > 2) abort();
  return 0;
}
