#include "com/kit/CDNConfig.h"
#include "com/kit/CMasterUploader.h"
#include "com/kit/KitTypes.h"
#include "res/CEditResRef.h"
#include "res/EditRes.h"
#include "res/FormatConvert.h"
#include "res/StrData.h"
#include "sal/crt.h"
#include "sal/net/resolver.h"

namespace qoz::com::kit {
namespace {

bool SameText(const char* a, const char* b) { return sal::StrCmp(a, b) == 0; }

// A dotted IPv4 text of four numbers of 0 to 255, nothing else.
bool ReadDotted(const char* text, u32* address) {
  if (!text) return false;
  u32 value = 0, parts = 0;
  const char* c = text;
  while (parts < 4) {
    u32 part = 0, digits = 0;
    while (*c >= '0' && *c <= '9' && digits < 4) part = part * 10 + u32(*c++ - '0'), ++digits;
    if (!digits || digits > 3 || part > 255) return false;
    value = (value << 8) | part;
    ++parts;
    if (parts < 4 && *c++ != '.') return false;
  }
  if (*c) return false;
  *address = value;
  return true;
}

// The text of a key's value; "" when the key is missing or holds no text (a text that does not fit
// the buffer reads as missing).
void TextOf(const res::CEditResRef& root, const char* key, char* out, u32 capacity) {
  out[0] = '\0';
  if (root.IsEmpty()) return;
  const res::CEditResRef cell = root.Find(key);
  if (cell.IsEmpty()) return;
  const res::CEditResRef value = cell.ResolveRef();
  if (value.GetType() != res::TYPE_STRING) return;
  const res::StrData chars = value.GetString();
  if (!chars.mStr || chars.mLength >= capacity) return;
  for (u32 i = 0; i < chars.mLength; ++i) out[i] = chars.mStr[i];
  out[chars.mLength] = '\0';
}

s32 CodeOf(const res::CEditResRef& root) {
  char text[16];
  TextOf(root, "result", text, sizeof text);
  if (SameText(text, "good")) return DynDNS::kResultGood;
  if (SameText(text, "nochg")) return DynDNS::kResultNoChange;
  if (SameText(text, "badauth")) return DynDNS::kResultBadAuth;
  if (SameText(text, "notfqdn") || SameText(text, "nohost") || SameText(text, "abuse") || SameText(text, "badip"))
    return DynDNS::kResultRefusedName;
  if (SameText(text, "911")) return DynDNS::kResultServerFailure;
  return DynDNS::kResultBadAnswer;
}

bool AddressOf(const res::CEditResRef& root, u32* address) {
  if (root.IsEmpty()) return false;
  const res::CEditResRef status = root.Find("status");
  if (status.IsEmpty() || status.ResolveRef().AsInt(-1) != 0) return false;
  char dotted[DynDNS::kMaxIpText + 1];
  TextOf(root, "address", dotted, sizeof dotted);
  return ReadDotted(dotted, address);
}

}  // namespace

struct DynDNS::TData {
  TConfigDynDNS config;
  CMasterUploader update;
  CMasterUploader lookup;
  bool running = false;
  bool completed = false;
  s32 code = kResultUnreachable;
  bool resolving = false;
  u32 lookupId = 0;
  bool resolvedKnown = false;
  u32 resolved = 0;

  void OnUpdate(bool ok, const res::CEditResRef& answer, void*) {
    (void)ok;
    running = false;
    completed = true;
    code = CodeOf(answer);
    // No answer at all is a service that could not be reached: worth asking again.
    if (code == kResultBadAnswer && (answer.IsEmpty() || answer.GetSize() == 0)) code = kResultUnreachable;
  }
  void OnLookup(bool ok, const res::CEditResRef& answer, void*) {
    resolving = false;
    u32 address = 0;
    if (ok && AddressOf(answer, &address)) {
      resolved = address;
      resolvedKnown = true;
    }
  }
  void Finish(s32 result) {
    running = false;
    completed = true;
    code = result;
  }
};

DynDNS::DynDNS() : mData(new TData) {}

DynDNS::~DynDNS() {
  if (mData->lookupId) sal::LookupCancel(mData->lookupId);
  delete mData;
}

void DynDNS::SetConfig(const TConfigDynDNS& config) { mData->config = config; }

bool DynDNS::UpdateHostIP(const char* name, const char* ip, const char* password) {
  TData& d = *mData;
  if (d.running) return false;
  d.completed = false;
  u32 address = 0;
  if (!name || !*name || sal::StrLen(name) > kMaxName || !ReadDotted(ip, &address)) {
    d.Finish(kResultRefusedName);
    return false;
  }
  if (d.config.mServer.empty()) {
    d.Finish(kResultUnreachable);
    return false;
  }
  dtl::string url = d.config.mServer;
  url.append("/dyndns/update");
  d.update.SetUrl(url.c_str());
  res::EditRes tree;
  res::CEditResRef root = tree.GetRoot();
  root.AddPair(qot::HashStringNS("hostname"), res::StrData(name, sal::StrLen(name)));
  root.AddPair(qot::HashStringNS("myip"), res::StrData(ip, sal::StrLen(ip)));
  const char* secret = password ? password : "";
  root.AddPair(qot::HashStringNS("password"), res::StrData(secret, sal::StrLen(secret)));
  d.running = true;
  if (!d.update.Post(root, CMasterUploader::TTreeAnswer(mData, &TData::OnUpdate))) {
    d.Finish(kResultUnreachable);
    return false;
  }
  return true;
}

void DynDNS::Update() {
  TData& d = *mData;
  if (d.lookupId) {
    u32 network = 0;
    const int state = sal::LookupPoll(d.lookupId, &network);
    if (state != sal::LOOKUP_PENDING) {
      d.lookupId = 0;
      d.resolving = false;
      if (state == sal::LOOKUP_DONE) {
        const u8* b = reinterpret_cast<const u8*>(&network);
        d.resolved = u32(b[0]) << 24 | u32(b[1]) << 16 | u32(b[2]) << 8 | b[3];
        d.resolvedKnown = true;
      }
    }
  }
}

bool DynDNS::IsRunning() const { return mData->running; }
bool DynDNS::IsCompleted() const { return mData->completed; }
bool DynDNS::WasSuccessful() const {
  return mData->completed && (mData->code == kResultGood || mData->code == kResultNoChange);
}
s32 DynDNS::GetResultCode() const { return mData->code; }

bool DynDNS::StartResolve(const char* name) {
  TData& d = *mData;
  if (d.resolving || !name || !*name || sal::StrLen(name) > kMaxName) return false;
  if (d.config.mServer.empty()) {
    d.lookupId = sal::LookupStart(name);
    d.resolving = d.lookupId != 0;
    return d.resolving;
  }
  dtl::string url = d.config.mServer;
  url.append("/dyndns/resolve");
  d.lookup.SetUrl(url.c_str());
  d.resolving = d.lookup.Download(name, CMasterUploader::TTreeAnswer(mData, &TData::OnLookup)) != 0;
  return d.resolving;
}

bool DynDNS::IsResolving() const { return mData->resolving; }

bool DynDNS::GetResolved(u32* address) const {
  if (!mData->resolvedKnown || !address) return false;
  *address = mData->resolved;
  return true;
}

s32 DynDNS::ReadUpdateAnswer(const char* text, u32 length) {
  if (!text || !length || length > 4096) return kResultBadAnswer;
  const dtl::string copy(text, length);
  res::EditRes tree;
  if (qot::JSONToEditRes(&tree, copy.c_str()) != 1) return kResultBadAnswer;
  return CodeOf(tree.GetRoot());
}

bool DynDNS::ReadResolveAnswer(const char* text, u32 length, u32* address) {
  if (!text || !length || length > 4096 || !address) return false;
  const dtl::string copy(text, length);
  res::EditRes tree;
  if (qot::JSONToEditRes(&tree, copy.c_str()) != 1) return false;
  return AddressOf(tree.GetRoot(), address);
}

}  // namespace qoz::com::kit
