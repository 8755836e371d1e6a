#include "com/kit/CDNConfig.h"

#include "sal/crt.h"
#include "sal/ports.h"

namespace qoz::com::kit {
namespace {

// At most max characters of the cell's text ("" when it holds none).
dtl::string Part(const resLock& cell, u32 max) {
  const char* text = cell.AsString("");
  const u32 length = sal::StrLen(text);
  return dtl::string(text, length < max ? length : max);
}

bool NamesScheme(const dtl::string& server) {
  return sal::StrICmp(server.c_str(), "http://", 7) == 0 || sal::StrICmp(server.c_str(), "https://", 8) == 0;
}

// The "Server" text, on the services' port the environment names when it names one.
dtl::string ServerPart(const resLock& config) {
  const dtl::string server = Part(config.DictFind("Server"), CDN_Http::TConfigCDN::kMaxPart);
  char moved[CDN_Http::TConfigCDN::kMaxPart + 8];
  if (!server.empty() && sal::OverrideAddressPort(sal::kServicesPortVariable, server.c_str(), moved, sizeof moved))
    return dtl::string(moved, sal::StrLen(moved) < CDN_Http::TConfigCDN::kMaxPart ? sal::StrLen(moved) : CDN_Http::TConfigCDN::kMaxPart);
  return server;
}

}  // namespace

void CDN_Http::TConfigCDN::Load(const resLock& config) {
  const dtl::string server = ServerPart(config);
  dtl::string host = NamesScheme(server) ? dtl::string() : dtl::string("http://");
  host.append(server);
  mDirUrl = host;
  mDirUrl.append(Part(config.DictFind("DirUri"), kMaxPart));
  mIpUrl = host;
  mIpUrl.append(Part(config.DictFind("IpUri"), kMaxPart));
}

void DynDNS::TConfigDynDNS::Load(const resLock& config) {
  const resLock password = config.DictFind("Password");
  if (password.IsValid()) {
    const char* text = password.AsString("");
    const u32 length = sal::StrLen(text);
    mPassword = qot::HashStringCS(text, length < kMaxPassword ? length : kMaxPassword);
  }
  const resLock server = config.DictFind("Server");
  if (server.IsValid()) {
    const dtl::string text = ServerPart(config);
    mServer = text.empty() || NamesScheme(text) ? dtl::string() : dtl::string("http://");
    mServer.append(text);
  }
  const resLock noInternet = config.DictFind("NoInternet");
  if (noInternet.IsValid()) mNoInternet = noInternet.AsUInt(0) != 0;
}

}  // namespace qoz::com::kit
