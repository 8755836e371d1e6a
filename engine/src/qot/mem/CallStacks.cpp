#include "CallStacks.h"

#include <cstring>

#include "Platform.h"
#include "qot/mem/memory.h"

namespace qoz::qot::mem {
namespace {

constexpr u32 kNodesPerPage = 256;

struct TNode {
  uintptr_t address;
  u32 parent;
  u32 firstChild;
  u32 nextSibling;
};

struct TStore {
  TNode** pages;
  u32 pageCount;
  u32 pageCapacity;
  u32 nodeCount;
};

constinit TStore gStore{};

TNode& Node(u32 id) { return gStore.pages[id / kNodesPerPage][id % kNodesPerPage]; }

// Returns the id of a fresh zeroed node, or 0 when no page could be had.
u32 NewNode() {
  TStore& s = gStore;
  if (s.nodeCount % kNodesPerPage == 0) {
    if (s.pageCount == s.pageCapacity) {
      const u32 capacity = s.pageCapacity ? s.pageCapacity * 2 : 16;
      auto* pages = static_cast<TNode**>(plat::Realloc(s.pages, capacity * sizeof(TNode*)));
      if (!pages) return 0;
      s.pages = pages;
      s.pageCapacity = capacity;
    }
    auto* page = static_cast<TNode*>(plat::Malloc(kNodesPerPage * sizeof(TNode)));
    if (!page) return 0;
    std::memset(page, 0, kNodesPerPage * sizeof(TNode));
    s.pages[s.pageCount++] = page;
  }
  return s.nodeCount++;
}

}  // namespace

bool InitCallStacks() {
  if (gStore.nodeCount) return true;
  NewNode();
  return gStore.nodeCount == 1;
}

void ShutdownCallStacks() {
  for (u32 i = 0; i < gStore.pageCount; ++i) plat::Free(gStore.pages[i]);
  plat::Free(gStore.pages);
  gStore = TStore{};
}

u32 GetCallStackNodeCount() { return gStore.nodeCount; }

u32 CaptureStack(void**, u32) { return 0; }

u32 InternStack(void* const* frames, u32 bytes) {
  u32 i = bytes / sizeof(void*);
  if (i == 0 || !frames || !InitCallStacks()) return 0;
  u32 node = 0;
  // Walk down from the outermost frame while the path exists.
  while (i > 0) {
    const uintptr_t address = reinterpret_cast<uintptr_t>(frames[i - 1]);
    u32 child = Node(node).firstChild;
    while (child && Node(child).address != address) child = Node(child).nextSibling;
    if (!child) break;
    node = child;
    --i;
  }
  // The rest of the stack is new: one node per frame, each the first child of its parent.
  while (i > 0) {
    const u32 child = NewNode();
    if (!child) return node;
    TNode& n = Node(child);
    n.address = reinterpret_cast<uintptr_t>(frames[i - 1]);
    n.parent = node;
    n.firstChild = 0;
    n.nextSibling = Node(node).firstChild;
    Node(node).firstChild = child;
    node = child;
    --i;
  }
  return node;
}

u32 ResolveStack(u32 id, void** out, u32 bytes, u32 skip) {
  const u32 max = bytes / sizeof(void*);
  if (!out) return 0;
  for (u32 i = 0; i < max; ++i) out[i] = nullptr;
  if (id >= gStore.nodeCount) return 0;
  u32 node = id;
  for (u32 s = 0; s < skip && node; ++s) node = Node(node).parent;
  u32 count = 0;
  while (node && count < max) {
    out[count++] = reinterpret_cast<void*>(Node(node).address);
    node = Node(node).parent;
  }
  return count;
}

void PrintStack(void* const* addresses, u32 count) {
  char line[4096];
  for (u32 i = 0; i < count; ++i) {
    sal::SPrintf(line, static_cast<s32>(sizeof(line)), "[%p] (no debug info)", addresses[i]);
    ReportLine(line);
  }
}

}  // namespace qoz::qot::mem
