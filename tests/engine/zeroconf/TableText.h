#pragma once
// A property table written as the text resource that discovery carries as user data.
#include <gtest/gtest.h>

#include <string>

#include "qot/ptable/CPropTable.h"
#include "qot/streams/CDynamicMemOutputStream.h"
#include "res/EditRes.h"
#include "res/ResDump.h"

namespace qoz::test {

inline std::string TableText(CPropTable table) {
  res::EditRes tree;
  res::CEditResRef root = tree.GetRoot();
  EXPECT_EQ(CPropTable::SaveToRes(root, table, nullptr, nullptr), 1);
  qot::CDynamicMemOutputStream out(256);
  res::DumpEditRes(root, &out);
  return std::string(reinterpret_cast<const char*>(out.mData), out.mSize);
}

}  // namespace qoz::test
