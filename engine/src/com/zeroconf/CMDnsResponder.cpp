// The engine's multicast DNS responder and browser behind TDnsSdOps.
#include "com/zeroconf/CMDnsResponder.h"

#include "qot/mem/CreateObjects.h"
#include "com/zeroconf/CMDnsPacket.h"
#include "qot/tasks/CQueueManager.h"
#include "sal/clock.h"
#include "sal/net/interfaces.h"
#include "sal/net/socket.h"

namespace qoz::sal {

namespace {

// The library's error codes, as DNS service discovery callers know them.
constexpr s32 kErrUnknown = -65537;
constexpr s32 kErrNoMemory = -65539;
constexpr s32 kErrBadParam = -65540;
constexpr s32 kErrBadReference = -65541;
constexpr s32 kErrTimeout = -65568;
constexpr u32 kAddFlag = 2;

constexpr u16 kResponseFlags = 0x8400;  // a response with authoritative answers
constexpr u32 kMaxAddresses = 8;
constexpr u64 kGoodbyeGraceMs = 1000;
constexpr u64 kRateLimitMs = 1000;
// A resolve that has its service and text records but no address for the target this long
// reports the target's name instead.
constexpr u64 kAddressWaitMs = 2000;
constexpr u32 kAnnouncements = 2;

u16 HostToNet16(u16 v) { return u16((v >> 8) | (v << 8)); }

TMDnsLimits gLimits;

enum ERefKind : u8 { kBrowseRef, kResolveRef, kRegisterRef };

struct TReply {
  u8 mKind = 0;
  u32 mFlags = 0;
  s32 mError = 0;
  char mName[64] = {};
  char mType[256] = {};
  char mDomain[256] = {};
  char mFullName[1009] = {};
  char mHost[256] = {};
  u16 mPort = 0;  // network order
  dtl::vector<u8> mTxt;
};

struct TRef {
  u8 mKind = kBrowseRef;
  int mWakeFd = -1;
  void* mReply = nullptr;
  void* mContext = nullptr;
  dtl::vector<TReply*> mQueue;
  // Set while the owner hears a reply, so a deallocation from inside it is seen.
  bool* mGone = nullptr;
  u64 mCreated = 0;

  // Browse: the service name; resolve and register: the instance name.
  TMDnsName mName;
  TMDnsName mService;
  // Queries of browses and resolves.
  u64 mNextQuery = 0;
  u64 mInterval = 1000;
  // Resolve.
  bool mComplete = false;
  bool mGivenUp = false;
  u64 mDelivered = 0;  // signature of what was last reported
  u64 mGeneration = ~0ull;  // the cache's generation at the last look
  // Register.
  TMDnsName mTarget;
  bool mOwnHost = true;
  u16 mPort = 0;  // host order
  dtl::vector<u8> mTxt;
  u32 mAnnouncementsLeft = 0;
  u64 mNextAnnouncement = 0;
  u64 mLastMulticast = 0;
  bool mEverMulticast = false;
};

struct TCacheEntry {
  TMDnsName mName;
  u16 mType = 0;
  TMDnsName mTarget;
  u16 mPort = 0;
  u32 mAddress = 0;
  dtl::vector<u8> mTxt;
  u32 mTtl = 0;
  u64 mReceived = 0;
  u64 mExpiry = 0;
  u64 mSeq = 0;
  u8 mRefreshStage = 0;
  bool mGoodbye = false;
};

u64 Fnv(u64 h, const void* data, u32 length) {
  const u8* b = static_cast<const u8*>(data);
  for (u32 i = 0; i < length; ++i) h = (h ^ b[i]) * 1099511628211ull;
  return h;
}

void CopyText(char* out, u32 capacity, const char* text, u32 length) {
  u32 n = length < capacity - 1 ? length : capacity - 1;
  for (u32 i = 0; i < n; ++i) out[i] = text[i];
  out[n] = 0;
}

bool IsLocalDomain(const char* domain) {
  if (!domain || !domain[0] || (domain[0] == '.' && !domain[1])) return true;
  const char* local = "local";
  u32 i = 0;
  for (; local[i]; ++i) {
    char c = domain[i];
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    if (c != local[i]) return false;
  }
  return domain[i] == 0 || (domain[i] == '.' && domain[i + 1] == 0);
}

// "_game._tcp" + "local": false when the type is not two labels of a service and a protocol.
bool ServiceName(const char* type, TMDnsName& out) {
  out = TMDnsName();
  if (!type || !out.AddDotted(type)) return false;
  u32 labels = 0;
  for (u32 at = 0; at + 1 < out.mLength; at += 1u + out.mBytes[at]) ++labels;
  return labels == 2 && out.AddLabel("local", 5);
}

class CMDnsResponder {
 public:
  static CMDnsResponder* sCurrent;

  static CMDnsResponder* Acquire() {
    if (sCurrent) return sCurrent;
    CMDnsResponder* r = cfg::CreateObject<CMDnsResponder>(0);
    if (!r) return nullptr;
    if (!r->Open()) {
      cfg::DestroyObject(0, r);
      return nullptr;
    }
    sCurrent = r;
    return r;
  }

  ~CMDnsResponder() {
    qot::RemoveTask(mTask);
    for (TCacheEntry* e : mCache) cfg::DestroyObject(0, e);
    if (mFd >= 0) SockClose(mFd);
  }

  TRef* NewRef(u8 kind, void* reply, void* context) {
    TRef* ref = cfg::CreateObject<TRef>(0);
    if (!ref) return nullptr;
    ref->mWakeFd = OpenWakeDescriptor();
    if (ref->mWakeFd < 0) {
      cfg::DestroyObject(0, ref);
      return nullptr;
    }
    ref->mKind = kind;
    ref->mReply = reply;
    ref->mContext = context;
    ref->mCreated = Now();
    mRefs.push_back(ref);
    return ref;
  }

  // Frees the reference; the responder itself goes with its last one.
  void Release(TRef* ref) {
    for (u32 i = 0; i < mRefs.size(); ++i)
      if (mRefs[i] == ref) {
        mRefs.erase(mRefs.begin() + i);
        break;
      }
    if (ref->mKind == kRegisterRef) SendGoodbye(*ref);
    if (ref->mGone) *ref->mGone = true;
    for (TReply* reply : ref->mQueue) cfg::DestroyObject(0, reply);
    SockClose(ref->mWakeFd);
    cfg::DestroyObject(0, ref);
    if (mRefs.empty()) {
      sCurrent = nullptr;
      cfg::DestroyObject(0, this);
    }
  }

  // After a start that made no reference: a responder that holds none goes again.
  void ReleaseIfUnused() {
    if (!mRefs.empty()) return;
    sCurrent = nullptr;
    cfg::DestroyObject(0, this);
  }

  bool Owns(const TRef* ref) const {
    for (const TRef* r : mRefs)
      if (r == ref) return true;
    return false;
  }

  // ---- the calls ----

  void StartBrowse(TRef& ref) {
    ref.mNextQuery = Now();
    ref.mInterval = 1000;
    for (TCacheEntry* e : mCache)
      if (e->mType == kMDnsPtr && !e->mGoodbye && e->mName.Equals(ref.mName)) QueueBrowse(ref, *e, true);
  }

  void StartResolve(TRef& ref) {
    u32 pending = 0;
    TRef* oldest = nullptr;
    for (TRef* r : mRefs)
      if (r != &ref && r->mKind == kResolveRef && !r->mComplete && !r->mGivenUp) {
        ++pending;
        if (!oldest || r->mCreated < oldest->mCreated) oldest = r;
      }
    // A flood of services that never answer must not keep a real one from being resolved.
    if (pending >= gLimits.mMaxPendingResolves && oldest) {
      oldest->mGivenUp = true;
      TReply* reply = NewReply(*oldest);
      if (reply) reply->mError = kErrTimeout;
    }
    ref.mNextQuery = Now();
    ref.mInterval = 1000;
    Evaluate(ref, Now());
  }

  void StartRegister(TRef& ref) {
    ref.mAnnouncementsLeft = kAnnouncements;
    ref.mNextAnnouncement = Now();
    ref.mEverMulticast = false;
  }

  void UpdateTxt(TRef& ref) {
    StartRegister(ref);
  }

  // ---- the frame ----

  int Update(int, qotTask, dtl::any_ptr&) {
    Pump();
    return qot::ETaskState_Running;
  }

  void Pump() {
    const u64 now = Now();
    for (u32 i = 0; i < gLimits.mMaxPacketsPerFrame; ++i) {
      u32 address = 0, destination = 0;
      u16 port = 0;
      const int n = SockRecvFromTo(mFd, mPacket, int(sizeof(mPacket)), &address, &port, &destination);
      if (n < 0) break;
      if (n == 0) {
        ++mPacketsRefused;  // longer than any multicast DNS datagram
        continue;
      }
      HandlePacket(mPacket, u32(n), address, port, destination, now);
    }
    Expire(now);
    for (TRef* ref : mRefs) {
      if (ref->mKind == kRegisterRef && ref->mAnnouncementsLeft && now >= ref->mNextAnnouncement) {
        Announce(*ref, now);
        --ref->mAnnouncementsLeft;
        ref->mNextAnnouncement = now + 1000;
      }
      if (ref->mKind == kResolveRef && !ref->mGivenUp) Evaluate(*ref, now);
    }
    SendQueries(now);
    for (TRef* ref : mRefs)
      if (!ref->mQueue.empty()) RaiseWakeDescriptor(ref->mWakeFd);
  }

  // Hands the reference's replies to its owner, who may release it (or others) meanwhile.
  s32 Process(TRef* ref) {
    ClearWakeDescriptor(ref->mWakeFd);
    dtl::vector<TReply*> replies;
    replies.swap(ref->mQueue);
    bool gone = false;
    ref->mGone = &gone;
    u32 i = 0;
    for (; i < replies.size() && !gone; ++i) Deliver(*ref, *replies[i]);
    if (!gone) ref->mGone = nullptr;
    for (TReply* reply : replies) cfg::DestroyObject(0, reply);
    return 0;
  }

  TMDnsStats Stats() const {
    TMDnsStats s;
    s.mOpen = true;
    s.mRecords = mCache.size();
    for (const TRef* r : mRefs) s.mPendingResolves += r->mKind == kResolveRef && !r->mComplete && !r->mGivenUp;
    s.mRefs = mRefs.size();
    s.mPacketsRead = mPacketsRead;
    s.mPacketsRefused = mPacketsRefused;
    return s;
  }

  const TMDnsName& HostName() const { return mHost; }

 private:
  static u64 Now() { return GetTimeMs(); }

  bool Open() {
    mFd = SockOpen(SOCKET_KIND_UDP);
    if (mFd < 0) return false;
    // Other responders of this machine (other games, Avahi, tools) listen on the same port.
    if (!SetReuseAddress(mFd, true) || !SetReusePort(mFd, true) || !SockBind(mFd, 0, HostToNet16(kMDnsPort)) ||
        !SockJoinMulticast(mFd, kMDnsGroup) || !SockSetReceiveDestination(mFd, true) || !SetNonBlocking(mFd, true))
      return false;
    // Programs of this machine, this one included, hear what it sends.
    SockSetMulticastLoop(mFd, true);
    SockSetMulticastTtl(mFd, 255);
    ReadHost();
    qot::AddTask(mTask, qot::ETaskPriority_High, qot::TTaskDelegate(this, &CMDnsResponder::Update), dtl::any_ptr(),
                 qot::HashStringNS("NetMDnsResponder"));
    return true;
  }

  void ReadHost() {
    char name[256] = {};
    if (!GetHostName(name, sizeof(name)) || !name[0]) CopyText(name, sizeof(name), "quillbrawler", 12);
    u32 n = 0;
    while (name[n] && name[n] != '.' && n < 63) ++n;
    mHost = TMDnsName();
    if (!mHost.AddLabel(name, n)) mHost.AddLabel("quillbrawler", 12);
    mHost.AddLabel("local", 5);
    char list[512] = {};
    GetLocalIpAddressList(list, sizeof(list));
    mAddressCount = 0;
    for (u32 start = 0, i = 0;; ++i) {
      if (list[i] == ';' || list[i] == 0) {
        char one[32] = {};
        if (i > start && i - start < sizeof(one)) {
          CopyText(one, sizeof(one), list + start, i - start);
          u32 address = 0;
          if (ParseIPv4(one, &address) && mAddressCount < kMaxAddresses) mAddresses[mAddressCount++] = address;
        }
        if (!list[i]) break;
        start = i + 1;
      }
    }
    if (mAddressCount == 0) ParseIPv4("127.0.0.1", &mAddresses[mAddressCount++]);
  }

  TReply* NewReply(TRef& ref) {
    TReply* reply = cfg::CreateObject<TReply>(0);
    if (!reply) return nullptr;
    reply->mKind = ref.mKind;
    ref.mQueue.push_back(reply);
    return reply;
  }

  void Deliver(TRef& ref, const TReply& r) {
    switch (r.mKind) {
      case kBrowseRef:
        reinterpret_cast<TDnsSdBrowseReply>(ref.mReply)(ref.mContext, r.mFlags, r.mError, r.mName, r.mType,
                                                         r.mDomain);
        break;
      case kResolveRef:
        reinterpret_cast<TDnsSdResolveReply>(ref.mReply)(ref.mContext, r.mFlags, r.mError, r.mFullName, r.mHost,
                                                          r.mPort, u16(r.mTxt.size()), r.mTxt.data());
        break;
      default:
        if (ref.mReply) reinterpret_cast<TDnsSdRegisterReply>(ref.mReply)(ref.mContext, r.mFlags, r.mError);
        break;
    }
  }

  // A PTR heard or lost for a browsed service: the instance's label, type and domain.
  void QueueBrowse(TRef& ref, const TCacheEntry& ptr, bool add) {
    const char* label = nullptr;
    const u32 length = ptr.mTarget.FirstLabel(&label);
    TMDnsName rest;
    // Only instances of the browsed service, whose label holds no 0 byte (it travels as C text).
    if (!length || !ptr.mTarget.Rest(rest) || !rest.Equals(ref.mName)) return;
    for (u32 i = 0; i < length; ++i)
      if (label[i] == 0) return;
    TReply* reply = NewReply(ref);
    if (!reply) return;
    reply->mFlags = add ? kAddFlag : 0;
    CopyText(reply->mName, sizeof(reply->mName), label, length);
    // The service name's first two labels are the type, the rest the domain.
    TMDnsName domain = rest, tail;
    for (int i = 0; i < 2 && domain.Rest(tail); ++i) domain = tail;
    char whole[256] = {};
    char dom[256] = {};
    rest.ToText(whole, sizeof(whole), false);
    domain.ToText(dom, sizeof(dom), false);
    u32 whole_n = 0, dom_n = 0;
    while (whole[whole_n]) ++whole_n;
    while (dom[dom_n]) ++dom_n;
    CopyText(reply->mType, sizeof(reply->mType), whole, whole_n - dom_n);
    CopyText(reply->mDomain, sizeof(reply->mDomain), dom, dom_n);
  }

  // ---- the cache ----

  static bool SameData(const TCacheEntry& e, const TMDnsRecord& r) {
    switch (r.mType) {
      case kMDnsPtr:
        return e.mTarget.Equals(r.mTarget);
      case kMDnsSrv:
        return e.mPort == r.mPort && e.mTarget.Equals(r.mTarget);
      case kMDnsA:
        return e.mAddress == r.mAddress;
      default:
        if (e.mTxt.size() != r.mDataLength) return false;
        for (u32 i = 0; i < r.mDataLength; ++i)
          if (e.mTxt[i] != r.mData[i]) return false;
        return true;
    }
  }

  void Heard(const TMDnsRecord& r, u64 now) {
    const u16 klass = r.mClass & u16(~kMDnsClassTopBit);
    if (klass != kMDnsClassIn) return;
    if (r.mType != kMDnsPtr && r.mType != kMDnsSrv && r.mType != kMDnsTxt && r.mType != kMDnsA) return;
    const bool flush = (r.mClass & kMDnsClassTopBit) && r.mType != kMDnsPtr;
    TCacheEntry* same = nullptr;
    for (TCacheEntry* e : mCache) {
      if (e->mType != r.mType || !e->mName.Equals(r.mName)) continue;
      if (SameData(*e, r)) {
        same = e;
      } else if (flush && r.mTtl && e->mReceived + 1000 < now && !e->mGoodbye) {
        // The owner says this is the whole set now: older values go in a second (RFC 6762 10.2).
        e->mGoodbye = true;
        e->mExpiry = now + kGoodbyeGraceMs < e->mExpiry ? now + kGoodbyeGraceMs : e->mExpiry;
      }
    }
    ++mGeneration;
    if (same) {
      if (r.mTtl == 0) {
        same->mGoodbye = true;
        same->mExpiry = now + kGoodbyeGraceMs;
      } else {
        same->mGoodbye = false;
        same->mTtl = r.mTtl;
        same->mReceived = now;
        same->mExpiry = now + u64(r.mTtl) * 1000;
        same->mRefreshStage = 0;
      }
      return;
    }
    if (r.mTtl == 0 || gLimits.mMaxRecords == 0 || !Relevant(r)) return;
    while (mCache.size() >= gLimits.mMaxRecords) {
      u32 oldest = 0;
      for (u32 i = 1; i < mCache.size(); ++i)
        if (mCache[i]->mSeq < mCache[oldest]->mSeq) oldest = i;
      Drop(oldest);
    }
    TCacheEntry* e = cfg::CreateObject<TCacheEntry>(0);
    if (!e) return;
    e->mName = r.mName;
    e->mType = r.mType;
    e->mTarget = r.mTarget;
    e->mPort = r.mPort;
    e->mAddress = r.mAddress;
    if (r.mType == kMDnsTxt) e->mTxt.assign(r.mData, r.mData + r.mDataLength);
    e->mTtl = r.mTtl;
    e->mReceived = now;
    e->mExpiry = now + u64(r.mTtl) * 1000;
    e->mSeq = ++mSeq;
    mCache.push_back(e);
    if (e->mType == kMDnsPtr)
      for (TRef* ref : mRefs)
        if (ref->mKind == kBrowseRef && ref->mName.Equals(e->mName)) QueueBrowse(*ref, *e, true);
  }

  // Only records of what this process browses or resolves are kept: the link's other traffic (and
  // floods of it) cannot push them out.
  bool Relevant(const TMDnsRecord& r) const {
    TMDnsName rest;
    const bool instance = (r.mType == kMDnsSrv || r.mType == kMDnsTxt) && r.mName.Rest(rest);
    for (const TRef* ref : mRefs) {
      if (ref->mKind == kBrowseRef) {
        if (r.mType == kMDnsPtr && ref->mName.Equals(r.mName)) return true;
        if (instance && rest.Equals(ref->mName)) return true;
      } else if (ref->mKind == kResolveRef) {
        if (instance && ref->mName.Equals(r.mName)) return true;
        if (r.mType == kMDnsA && ref->mTarget.Equals(r.mName)) return true;
      }
    }
    if (r.mType == kMDnsA)
      for (const TCacheEntry* e : mCache)
        if (e->mType == kMDnsSrv && e->mTarget.Equals(r.mName)) return true;
    return false;
  }

  void Drop(u32 index) {
    TCacheEntry* e = mCache[index];
    mCache.erase(mCache.begin() + index);
    ++mGeneration;
    if (e->mType == kMDnsPtr)
      for (TRef* ref : mRefs)
        if (ref->mKind == kBrowseRef && ref->mName.Equals(e->mName)) QueueBrowse(*ref, *e, false);
    cfg::DestroyObject(0, e);
  }

  bool Wanted(const TCacheEntry& e) const {
    for (const TRef* ref : mRefs) {
      if (ref->mKind == kBrowseRef && e.mType == kMDnsPtr && ref->mName.Equals(e.mName)) return true;
      if (ref->mKind != kResolveRef || ref->mGivenUp) continue;
      if ((e.mType == kMDnsSrv || e.mType == kMDnsTxt) && ref->mName.Equals(e.mName)) return true;
      if (e.mType == kMDnsA && ref->mTarget.Equals(e.mName)) return true;
    }
    return false;
  }

  void Expire(u64 now) {
    for (u32 i = 0; i < mCache.size();) {
      TCacheEntry& e = *mCache[i];
      if (now >= e.mExpiry) {
        Drop(i);
        continue;
      }
      ++i;
      // Records still wanted are asked for again at 80, 85, 90 and 95% of their life (RFC 6762 5.2),
      // so a live owner refreshes them and a gone one lets them run out.
      if (e.mGoodbye || e.mRefreshStage >= 4) continue;
      const u64 life = u64(e.mTtl) * 1000;
      if (now >= e.mReceived + life * (80 + 5 * e.mRefreshStage) / 100) {
        ++e.mRefreshStage;
        if (Wanted(e)) Ask(e.mName, e.mType);
      }
    }
  }

  const TCacheEntry* Latest(const TMDnsName& name, u16 type) const {
    const TCacheEntry* best = nullptr;
    for (const TCacheEntry* e : mCache)
      if (e->mType == type && !e->mGoodbye && e->mName.Equals(name) && (!best || e->mSeq > best->mSeq)) best = e;
    return best;
  }

  // A resolve reports once it has the service, text and address records, and again when they change.
  void Evaluate(TRef& ref, u64 now) {
    // Nothing heard since the last look and nothing due: the answer is the same.
    const u64 addressDue = ref.mCreated + kAddressWaitMs;
    const u64 due = now < addressDue && addressDue < ref.mNextQuery ? addressDue : ref.mNextQuery;
    if (ref.mGeneration == mGeneration && (ref.mComplete || now < due)) return;
    ref.mGeneration = mGeneration;
    const TCacheEntry* srv = Latest(ref.mName, kMDnsSrv);
    const TCacheEntry* txt = Latest(ref.mName, kMDnsTxt);
    const TCacheEntry* a = srv ? Latest(srv->mTarget, kMDnsA) : nullptr;
    if (srv) ref.mTarget = srv->mTarget;
    const bool ready = srv && txt && (a || now >= ref.mCreated + kAddressWaitMs);
    if (!ready) {
      ref.mComplete = false;
      if (now >= ref.mNextQuery) {
        if (!srv) Ask(ref.mName, kMDnsSrv);
        if (!txt) Ask(ref.mName, kMDnsTxt);
        if (srv && !a) Ask(srv->mTarget, kMDnsA);
        ref.mNextQuery = now + ref.mInterval;
        ref.mInterval = ref.mInterval < 60000 ? ref.mInterval * 2 : 60000;
      }
      return;
    }
    ref.mComplete = true;
    char host[256] = {};
    if (a)
      FormatIPv4(a->mAddress, host, sizeof(host));
    else
      srv->mTarget.ToText(host, sizeof(host), false);
    u64 sig = Fnv(1469598103934665603ull, host, sizeof(host));
    sig = Fnv(sig, &srv->mPort, sizeof(srv->mPort));
    sig = Fnv(sig, txt->mTxt.data(), txt->mTxt.size());
    if (sig == ref.mDelivered) return;
    TReply* reply = NewReply(ref);
    if (!reply) return;
    ref.mDelivered = sig;
    ref.mName.ToText(reply->mFullName, sizeof(reply->mFullName), true);
    CopyText(reply->mHost, sizeof(reply->mHost), host, sizeof(host));
    reply->mPort = HostToNet16(srv->mPort);
    reply->mTxt = txt->mTxt;
  }

  // ---- what goes out ----

  void Ask(const TMDnsName& name, u16 type) {
    for (u32 i = 0; i < mAskCount; ++i)
      if (mAsk[i].mType == type && mAsk[i].mName.Equals(name)) return;
    if (mAskCount < kMaxAsk) {
      mAsk[mAskCount].mName = name;
      mAsk[mAskCount].mType = type;
      ++mAskCount;
    }
  }

  void SendQueries(u64 now) {
    for (TRef* ref : mRefs)
      if (ref->mKind == kBrowseRef && now >= ref->mNextQuery) {
        Ask(ref->mName, kMDnsPtr);
        ref->mNextQuery = now + ref->mInterval;
        ref->mInterval = ref->mInterval < 3600000 ? ref->mInterval * 2 : 3600000;
      }
    if (!mAskCount) return;
    CMDnsWriter out(0, 0);
    for (u32 i = 0; i < mAskCount; ++i) out.AddQuestion(mAsk[i].mName, mAsk[i].mType, kMDnsClassIn);
    // Known answers: what is held with more than half its life left need not be sent again.
    for (const TCacheEntry* e : mCache) {
      if (e->mType != kMDnsPtr || e->mGoodbye || e->mExpiry <= now) continue;
      bool asked = false;
      for (u32 i = 0; i < mAskCount && !asked; ++i) asked = mAsk[i].mType == kMDnsPtr && mAsk[i].mName.Equals(e->mName);
      const u64 left = e->mExpiry - now;
      if (asked && left * 2 > u64(e->mTtl) * 1000) out.AddPtr(0, e->mName, u32(left / 1000), e->mTarget);
    }
    Send(out, kMDnsGroup, HostToNet16(kMDnsPort));
    mAskCount = 0;
  }

  void Send(const CMDnsWriter& out, u32 address, u16 port) {
    SockSendTo(mFd, out.GetBytes(), int(out.GetLength()), address, port);
  }

  // The registration's records; section 0 for those asked, 2 for additional ones.
  bool AddPtr(CMDnsWriter& out, u32 section, const TRef& reg, u32 ttl) {
    return out.AddPtr(section, reg.mService, ttl, reg.mName);
  }
  bool AddSrv(CMDnsWriter& out, u32 section, const TRef& reg, u32 ttl, u16 klass) {
    return out.AddSrv(section, reg.mName, klass, ttl, reg.mPort, reg.mTarget);
  }
  bool AddTxt(CMDnsWriter& out, u32 section, const TRef& reg, u32 ttl, u16 klass) {
    return out.AddTxt(section, reg.mName, klass, ttl, reg.mTxt.data(), reg.mTxt.size());
  }
  void AddAddresses(CMDnsWriter& out, u32 section, u32 ttl, u16 klass) {
    for (u32 i = 0; i < mAddressCount; ++i) out.AddA(section, mHost, klass, ttl, mAddresses[i]);
  }

  void Announce(TRef& reg, u64 now) {
    const u16 unique = kMDnsClassIn | kMDnsClassTopBit;
    CMDnsWriter out(0, kResponseFlags);
    AddPtr(out, 0, reg, gLimits.mServiceTtl);
    AddSrv(out, 0, reg, gLimits.mHostTtl, unique);
    AddTxt(out, 0, reg, gLimits.mServiceTtl, unique);
    if (reg.mOwnHost) AddAddresses(out, 0, gLimits.mHostTtl, unique);
    TMDnsName services;
    services.AddDotted("_services._dns-sd._udp.local");
    out.AddPtr(0, services, gLimits.mServiceTtl, reg.mService);
    Send(out, kMDnsGroup, HostToNet16(kMDnsPort));
    reg.mLastMulticast = now;
    reg.mEverMulticast = true;
  }

  void SendGoodbye(const TRef& reg) {
    if (reg.mService.IsEmpty()) return;
    // The host's address records stay: other services of this machine may still name it.
    CMDnsWriter out(0, kResponseFlags);
    AddPtr(out, 0, reg, 0);
    AddSrv(out, 0, reg, 0, kMDnsClassIn | kMDnsClassTopBit);
    AddTxt(out, 0, reg, 0, kMDnsClassIn | kMDnsClassTopBit);
    Send(out, kMDnsGroup, HostToNet16(kMDnsPort));
  }

  // Whether the question's known answers already hold this PTR with at least half its life.
  static bool KnownAnswer(const TMDnsMessage& m, const TRef& reg) {
    for (u32 i = 0; i < m.mAnswerCount; ++i) {
      const TMDnsRecord& r = m.mRecords[i];
      if (r.mType == kMDnsPtr && r.mName.Equals(reg.mService) && r.mTarget.Equals(reg.mName) &&
          u64(r.mTtl) * 2 >= gLimits.mServiceTtl)
        return true;
    }
    return false;
  }

  void Answer(const TMDnsMessage& m, u32 address, u16 port, u64 now) {
    // A question from another port than 5353 is a plain DNS client's: it gets a unicast reply with
    // its id and question, short times to live and no cache-flush bits (RFC 6762 6.7).
    const bool legacy = port != HostToNet16(kMDnsPort);
    const u16 unique = legacy ? kMDnsClassIn : u16(kMDnsClassIn | kMDnsClassTopBit);
    const u32 hostTtl = legacy && gLimits.mHostTtl > 10 ? 10 : gLimits.mHostTtl;
    const u32 serviceTtl = legacy && gLimits.mServiceTtl > 10 ? 10 : gLimits.mServiceTtl;
    CMDnsWriter out(legacy ? m.mId : 0, kResponseFlags);
    if (legacy)
      for (const TMDnsQuestion& q : m.mQuestions) out.AddQuestion(q.mName, q.mType, kMDnsClassIn);
    TMDnsName services;
    services.AddDotted("_services._dns-sd._udp.local");
    bool wantAddresses = false, addressesAdded = false;
    dtl::vector<TRef*> additional, answered;
    for (const TMDnsQuestion& q : m.mQuestions) {
      const u16 klass = q.mClass & u16(~kMDnsClassTopBit);
      if (klass != kMDnsClassIn && klass != kMDnsAny) continue;
      const bool any = q.mType == kMDnsAny;
      for (TRef* reg : mRefs) {
        if (reg->mKind != kRegisterRef || reg->mService.IsEmpty()) continue;
        if (!legacy && reg->mEverMulticast && now < reg->mLastMulticast + kRateLimitMs) continue;
        const u32 before = out.GetRecordCount();
        if ((any || q.mType == kMDnsPtr) && q.mName.Equals(reg->mService) && !KnownAnswer(m, *reg) &&
            AddPtr(out, 0, *reg, serviceTtl))
          additional.push_back(reg);
        if ((any || q.mType == kMDnsPtr) && q.mName.Equals(services)) out.AddPtr(0, services, serviceTtl, reg->mService);
        if ((any || q.mType == kMDnsSrv) && q.mName.Equals(reg->mName) && AddSrv(out, 0, *reg, hostTtl, unique))
          wantAddresses = wantAddresses || reg->mOwnHost;
        if ((any || q.mType == kMDnsTxt) && q.mName.Equals(reg->mName)) AddTxt(out, 0, *reg, serviceTtl, unique);
        if ((any || q.mType == kMDnsA) && reg->mOwnHost && q.mName.Equals(mHost) && !addressesAdded) {
          AddAddresses(out, 0, hostTtl, unique);
          addressesAdded = true;
        }
        if (out.GetRecordCount() != before) answered.push_back(reg);
      }
    }
    if (out.GetRecordCount() == 0) return;
    // What a browser asks next comes along: the service, text and address records.
    for (TRef* reg : additional) {
      AddSrv(out, 2, *reg, hostTtl, unique);
      AddTxt(out, 2, *reg, serviceTtl, unique);
      wantAddresses = wantAddresses || reg->mOwnHost;
    }
    if (wantAddresses && !addressesAdded) AddAddresses(out, 2, hostTtl, unique);
    if (legacy) {
      Send(out, address, port);
      return;
    }
    Send(out, kMDnsGroup, HostToNet16(kMDnsPort));
    for (TRef* reg : answered) {
      reg->mLastMulticast = now;
      reg->mEverMulticast = true;
    }
  }

  void HandlePacket(const u8* bytes, u32 length, u32 address, u16 port, u32 destination, u64 now) {
    if (!ReadMDnsPacket(bytes, length, gLimits.mMaxQuestionsPerPacket, gLimits.mMaxAnswersPerPacket, mMessage)) {
      ++mPacketsRefused;
      return;
    }
    ++mPacketsRead;
    // Only standard queries and responses without an error code.
    if ((mMessage.mFlags & 0x7800) != 0 || (mMessage.mFlags & 0x000F) != 0) return;
    if (mMessage.IsResponse()) {
      // Responses from another port are not multicast DNS (RFC 6762 6) and are not believed; nor are
      // unicast ones: this responder never asks for them, and they may come from off the link.
      if (port != HostToNet16(kMDnsPort) || destination != kMDnsGroup) return;
      // Addresses last: whether one is wanted depends on the service records of the same datagram.
      for (const TMDnsRecord& r : mMessage.mRecords)
        if (r.mType != kMDnsA) Heard(r, now);
      for (const TMDnsRecord& r : mMessage.mRecords)
        if (r.mType == kMDnsA) Heard(r, now);
      return;
    }
    Answer(mMessage, address, port, now);
  }

  static constexpr u32 kMaxAsk = 64;
  struct TAsk {
    TMDnsName mName;
    u16 mType = 0;
  };

  int mFd = -1;
  qotTask mTask;
  TMDnsName mHost;
  u32 mAddresses[kMaxAddresses] = {};
  u32 mAddressCount = 0;
  dtl::vector<TRef*> mRefs;
  dtl::vector<TCacheEntry*> mCache;
  u64 mSeq = 0;
  // Moves whenever a record is added, changed or dropped.
  u64 mGeneration = 0;
  TAsk mAsk[kMaxAsk];
  u32 mAskCount = 0;
  TMDnsMessage mMessage;
  u8 mPacket[kMDnsMaxPacket];
  u32 mPacketsRead = 0;
  u32 mPacketsRefused = 0;
};

CMDnsResponder* CMDnsResponder::sCurrent = nullptr;

TRef* Checked(TDnsSdRef ref) {
  CMDnsResponder* r = CMDnsResponder::sCurrent;
  TRef* t = static_cast<TRef*>(ref);
  return r && t && r->Owns(t) ? t : nullptr;
}

s32 MBrowse(TDnsSdRef* out, const char* type, const char* domain, TDnsSdBrowseReply reply, void* context) {
  *out = nullptr;
  TMDnsName service;
  if (!reply || !IsLocalDomain(domain) || !ServiceName(type, service)) return kErrBadParam;
  CMDnsResponder* r = CMDnsResponder::Acquire();
  if (!r) return kErrUnknown;
  TRef* ref = r->NewRef(kBrowseRef, reinterpret_cast<void*>(reply), context);
  if (!ref) {
    r->ReleaseIfUnused();
    return kErrNoMemory;
  }
  ref->mName = service;
  r->StartBrowse(*ref);
  *out = ref;
  return 0;
}

s32 MResolve(TDnsSdRef* out, const char* name, const char* type, const char* domain, TDnsSdResolveReply reply,
             void* context) {
  *out = nullptr;
  TMDnsName service, instance;
  u32 n = 0;
  while (name && name[n]) ++n;
  if (!reply || !IsLocalDomain(domain) || !ServiceName(type, service) || !instance.AddLabel(name, n)) return kErrBadParam;
  for (u32 at = 0; at + 1 < service.mLength; at += 1u + service.mBytes[at])
    if (!instance.AddLabel(reinterpret_cast<const char*>(service.mBytes + at + 1), service.mBytes[at])) return kErrBadParam;
  CMDnsResponder* r = CMDnsResponder::Acquire();
  if (!r) return kErrUnknown;
  TRef* ref = r->NewRef(kResolveRef, reinterpret_cast<void*>(reply), context);
  if (!ref) {
    r->ReleaseIfUnused();
    return kErrNoMemory;
  }
  ref->mName = instance;
  ref->mService = service;
  r->StartResolve(*ref);
  *out = ref;
  return 0;
}

s32 MRegister(TDnsSdRef* out, const char* name, const char* type, const char* domain, const char* host, u16 port,
              u16 txtLength, const u8* txt, TDnsSdRegisterReply reply, void* context) {
  *out = nullptr;
  TMDnsName service;
  if (!IsLocalDomain(domain) || !ServiceName(type, service)) return kErrBadParam;
  // The whole announcement must fit one datagram.
  if (txtLength > kMDnsMaxPacket / 2 || (txtLength && !txt)) return kErrBadParam;
  CMDnsResponder* r = CMDnsResponder::Acquire();
  if (!r) return kErrUnknown;
  TMDnsName instance, target;
  char machine[64] = {};
  u32 n = 0;
  while (name && name[n]) ++n;
  if (n == 0) {
    // No name: the machine's, as the library does.
    const char* label = nullptr;
    n = r->HostName().FirstLabel(&label);
    CopyText(machine, sizeof(machine), label, n);
    name = machine;
  }
  bool ok = instance.AddLabel(name, n);
  for (u32 at = 0; ok && at + 1 < service.mLength; at += 1u + service.mBytes[at])
    ok = instance.AddLabel(reinterpret_cast<const char*>(service.mBytes + at + 1), service.mBytes[at]);
  const bool ownHost = !host || !host[0];
  if (ownHost) {
    target = r->HostName();
  } else {
    bool dotted = false;
    for (u32 i = 0; host[i]; ++i) dotted = dotted || (host[i] == '.' && host[i + 1]);
    ok = ok && target.AddDotted(host) && (dotted || target.AddLabel("local", 5));
  }
  TRef* ref = ok ? r->NewRef(kRegisterRef, reinterpret_cast<void*>(reply), context) : nullptr;
  if (!ref) {
    r->ReleaseIfUnused();
    return ok ? kErrNoMemory : kErrBadParam;
  }
  ref->mName = instance;
  ref->mService = service;
  ref->mTarget = target;
  ref->mOwnHost = ownHost;
  ref->mPort = HostToNet16(port);
  if (txtLength) ref->mTxt.assign(txt, txt + txtLength);
  r->StartRegister(*ref);
  *out = ref;
  return 0;
}

s32 MUpdateTxt(TDnsSdRef ref, u16 txtLength, const u8* txt, u32 ttl) {
  (void)ttl;
  TRef* t = Checked(ref);
  if (!t || t->mKind != kRegisterRef) return kErrBadReference;
  if (txtLength > kMDnsMaxPacket / 2 || (txtLength && !txt)) return kErrBadParam;
  t->mTxt.clear();
  if (txtLength) t->mTxt.assign(txt, txt + txtLength);
  CMDnsResponder::sCurrent->UpdateTxt(*t);
  return 0;
}

int MSockFd(TDnsSdRef ref) {
  TRef* t = Checked(ref);
  return t ? t->mWakeFd : -1;
}

s32 MProcessResult(TDnsSdRef ref) {
  TRef* t = Checked(ref);
  return t ? CMDnsResponder::sCurrent->Process(t) : kErrBadReference;
}

void MDeallocate(TDnsSdRef ref) {
  if (TRef* t = Checked(ref)) CMDnsResponder::sCurrent->Release(t);
}

s32 MConstructFullName(char* out, u32 capacity, const char* name, const char* type, const char* domain) {
  if (!out || capacity == 0 || !name || !type) return kErrBadParam;
  u32 n = 0;
  auto put = [&](char c) {
    if (n + 1 >= capacity) return false;
    out[n++] = c;
    return true;
  };
  for (u32 i = 0; name[i]; ++i)
    if (((name[i] == '.' || name[i] == '\\') && !put('\\')) || !put(name[i])) return kErrBadParam;
  if (!put('.')) return kErrBadParam;
  const char* parts[2] = {type, domain && domain[0] ? domain : "local."};
  for (const char* part : parts) {
    u32 i = 0;
    for (; part[i]; ++i)
      if (!put(part[i])) return kErrBadParam;
    if ((i == 0 || part[i - 1] != '.') && !put('.')) return kErrBadParam;
  }
  out[n] = 0;
  return 0;
}

const TDnsSdOps kMDnsOps = {MBrowse,   MResolve,       MRegister,   MUpdateTxt,
                            MSockFd,   MProcessResult, MDeallocate, MConstructFullName};

}  // namespace

TMDnsLimits& GetMDnsLimits() { return gLimits; }

const TDnsSdOps& GetMDnsDnsSdOps() { return kMDnsOps; }

TMDnsStats GetMDnsStats() {
  return CMDnsResponder::sCurrent ? CMDnsResponder::sCurrent->Stats() : TMDnsStats();
}

}  // namespace qoz::sal
