#include "anm/HierarchyTable.h"

#include "anm/CAPI.h"
#include "anm/CPropRegistry.h"
#include "anm/HeaderReaders.h"
#include "qot/ptable/CPropHolder.h"

namespace qoz::anm {
namespace {

constexpr u32 kNodeBytes = 8 + CPropType::StorageSizeFor(sizeof(anmHierarchy));

struct TBuilder {
  CPropTable table;
  const res::CResLock& header;
  const CPropRegistry* registry;
  CPropHolder* holder;
  int ordinal = 0;

  // Nodes [first, first + size) in pre-order, the first without a parent; parents come from the subtree
  // nesting, which registration checked.
  void AddSubtree(u32 firstNode) {
    const u32 nodes = HeaderGetTreeSize(header, 2 * firstNode);
    struct TOpen {
      u32 end;
      int entry;
    };
    dtl::svector<TOpen> open;
    for (u32 n = firstNode; n < firstNode + nodes; ++n) {
      while (!open.empty() && open[open.size() - 1].end <= n) open.pop_back();
      const int parent = open.empty() ? -1 : open[open.size() - 1].entry;
      const int entry = AddNode(n, parent);
      if (entry < 0) return;
      open.push_back(TOpen{n + HeaderGetTreeSize(header, 2 * n), entry});
    }
  }

  int AddNode(u32 n, int parent) {
    anmHierarchy value;
    value.parent = parent;
    value.ordinal = ordinal++;
    const u32 at = table.Add(HeaderGetNodeName(header, 2 * n), value);
    if (at == CPropTable::npos) return -1;
    const res::CResLock channels = HeaderGetChannels(header, 2 * n);
    int added = 0;
    for (u32 i = 0; i < channels.GetSize(); ++i) {
      const res::CResLock key = channels.DictKey(i);
      if (!key.CheckType<qot::HashStringNS>()) continue;
      const u32 record = registry->FindRecord(key.GetId());
      if (record >= registry->GetRecordCount()) continue;
      const qot::HashStringNS& property = registry->GetPropertyName(record);
      const CPropType* type = registry->GetType(record);
      u16 def = holder->FindPropInfo(property, type);
      if (!def) def = holder->AddPropInfo(property, type);
      if (!def || table.GetValues()->InsertDefault(table.Size(), def) == ptable::npos) continue;
      ++added;
    }
    table.GetValueW<anmHierarchy>(at)->childCount = added;
    return int(at);
  }
};

}  // namespace

CPropTable BuildHierarchyTable(const THeaderNode& node) {
  CAPI* api = GetAPI();
  CPropHolder* holder = CPropHolder::Get();
  if (!node.IsValid() || !api || !api->GetPropRegistry() || !holder) return CPropTable();
  const res::CResLock& header = node.GetLock();
  TBuilder b{CPropTable(), header, api->GetPropRegistry(), holder};
  ptable* values = b.table.CreateBody();
  if (!values) return CPropTable();
  // Room for every node with a position, a rotation and a scale: most skeletons fit at once.
  values->Reserve(header.GetSize() / 2 * (kNodeBytes + 3 * 24));
  if (node.GetPosition() != 0) {
    b.AddSubtree(node.GetPosition() / 2);
  } else {
    for (u32 root = 0; root < header.GetSize(); root = HeaderNextSibling(header, root)) b.AddSubtree(root / 2);
  }
  return b.table;
}

}  // namespace qoz::anm
