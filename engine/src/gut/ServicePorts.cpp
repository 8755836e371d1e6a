#include "gut/ServicePorts.h"

#include "qot/mem/CreateObjects.h"
#include "res/CRes.h"
#include "res/EType.h"
#include "res/EditRes.h"
#include "sal/crt.h"
#include "sal/ports.h"

namespace qoz::gut {
namespace {

// The walk is bounded: settings nest a few levels deep, and a deeper tree keeps its ports below it.
constexpr u32 kMaxDepth = 16;

void Override(const res::CEditResRef& cell, u16 port, const char* variable, u32 depth) {
  if (depth > kMaxDepth) return;
  const u32 type = cell.GetType();
  if (type == res::TYPE_ARRAY && !cell.HasWidth()) {
    for (u32 i = 0; i < cell.GetSize(); ++i) Override(cell.Item(i), port, variable, depth + 1);
    return;
  }
  if (type != res::TYPE_DICT) return;
  for (u32 i = 0; i < cell.GetSize(); ++i) {
    const res::CEditResRef key = cell.DictKey(i);
    res::CEditResRef value = cell.Item(i);
    const char* name = key.GetType() == res::TYPE_ID ? key.GetId().c_str() : nullptr;
    if (name && sal::StrICmp(name, "Port") == 0) {
      if (value.GetType() == res::TYPE_UINT && value.GetUInt() != 0) value.SetVal<u32>(port);
      else if (value.GetType() == res::TYPE_INT && value.GetInt() != 0) value.SetVal<s32>(s32(port));
    } else if (name && sal::StrICmp(name, "Host") == 0 && value.GetType() == res::TYPE_STRING) {
      const char* text = value.AsString("");
      char moved[1024];
      if (text[0] && sal::OverrideAddressPort(variable, text, moved, sizeof moved))
        value.SetVal<res::StrData>(res::StrData(moved, sal::StrLen(moved)));
    } else {
      Override(value, port, variable, depth + 1);
    }
  }
}

}  // namespace

resLock OverrideServicePorts(const resLock& tree, const char* variable) {
  const u16 port = sal::PortFromEnvironment(variable);
  if (!port || !tree.IsValid()) return tree;
  res::EditRes edit(tree);
  res::CEditResRef root = edit.FindRoot();
  if (root.IsEmpty()) return tree;
  Override(root, port, variable, 0);
  res::CRes* copy = cfg::CreateObject<res::CRes>(0, cfg::TMemoryMonitorInfo(), true);
  if (!copy) return tree;
  copy->AddRef();
  const resLock out = res::EditRes::ToRes(edit, *copy) ? resLock(copy) : tree;
  // The lock holds the copy from here on, and frees it with its last count.
  copy->ReleaseRef();
  return out;
}

}  // namespace qoz::gut
