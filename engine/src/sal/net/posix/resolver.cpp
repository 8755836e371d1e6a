// Host-name lookups on a lookup thread. The thread lives for the process (a lookup can sit in the
// system resolver for seconds, so nothing waits for it at exit); the main thread only ever takes
// the lock briefly to post a name or collect a result.
#include "sal/net/resolver.h"

#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>

#include "sal/net/socket.h"

namespace qoz::sal {

namespace {

struct TLookup {
  int state = LOOKUP_PENDING;
  u32 address = 0;
};

struct TResolver {
  std::mutex lock;
  std::condition_variable wake;
  std::deque<std::pair<u32, std::string>> queue;
  std::unordered_map<u32, TLookup> lookups;
  u32 nextId = 1;
  bool started = false;

  void Run() {
    std::unique_lock<std::mutex> hold(lock);
    for (;;) {
      wake.wait(hold, [this] { return !queue.empty(); });
      auto [id, host] = std::move(queue.front());
      queue.pop_front();
      if (!lookups.count(id)) continue;  // cancelled before its turn
      hold.unlock();
      u32 address = 0;
      const bool found = ResolveIPv4(host.c_str(), &address);
      hold.lock();
      auto it = lookups.find(id);
      if (it == lookups.end()) continue;
      it->second.state = found ? LOOKUP_DONE : LOOKUP_FAILED;
      it->second.address = address;
    }
  }
};

TResolver& Resolver() {
  // Reachable for the whole run and never destroyed: the thread may still be inside the resolver.
  static TResolver* resolver = new TResolver;
  return *resolver;
}

}  // namespace

bool ResolveIPv4(const char* host, u32* address) {
  if (!host) return false;
  if (ParseIPv4(host, address)) return true;
  if (!*host) return false;
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* list = nullptr;
  if (::getaddrinfo(host, nullptr, &hints, &list) != 0 || !list) return false;
  bool found = false;
  for (addrinfo* a = list; a && !found; a = a->ai_next) {
    if (a->ai_family != AF_INET || !a->ai_addr) continue;
    if (address) *address = reinterpret_cast<sockaddr_in*>(a->ai_addr)->sin_addr.s_addr;
    found = true;
  }
  ::freeaddrinfo(list);
  return found;
}

u32 LookupStart(const char* host) {
  TResolver& r = Resolver();
  std::lock_guard<std::mutex> hold(r.lock);
  u32 id = r.nextId++;
  if (!id) id = r.nextId++;
  TLookup& lookup = r.lookups[id];
  u32 address = 0;
  if (!host || !*host) {
    lookup.state = LOOKUP_FAILED;
  } else if (ParseIPv4(host, &address)) {
    lookup.state = LOOKUP_DONE;
    lookup.address = address;
  } else {
    r.queue.emplace_back(id, host);
    if (!r.started) {
      r.started = true;
      std::thread([&r] { r.Run(); }).detach();
    }
    r.wake.notify_one();
  }
  return id;
}

int LookupPoll(u32 id, u32* address) {
  TResolver& r = Resolver();
  std::lock_guard<std::mutex> hold(r.lock);
  auto it = r.lookups.find(id);
  if (it == r.lookups.end()) return LOOKUP_FAILED;
  const int state = it->second.state;
  if (state == LOOKUP_PENDING) return state;
  if (state == LOOKUP_DONE && address) *address = it->second.address;
  r.lookups.erase(it);
  return state;
}

void LookupCancel(u32 id) {
  TResolver& r = Resolver();
  std::lock_guard<std::mutex> hold(r.lock);
  r.lookups.erase(id);
}

}  // namespace qoz::sal
