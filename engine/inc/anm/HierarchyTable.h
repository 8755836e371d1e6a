#pragma once
// Hierarchy tables: the property table of one skeleton's animatable values. For each node in
// depth-first order a qoz::anmHierarchy entry named after the node, then one entry per channel of the
// node whose name is a registered channel group (named after the record's property, of its value type,
// default valued); a node's children follow its channel entries.
#include "anm/THeaderNode.h"
#include "qot/ptable/CPropTable.h"

namespace qoz {

struct anmHierarchy {
  int childCount = 0;  // the node's channel entries
  int parent = -1;     // entry index of the parent node; -1 for a root
  int ordinal = 0;     // depth-first number among the nodes added
};

}  // namespace qoz

namespace qoz::anm {

// From a node at position 0: every root of the header in order; from any other node: its subtree,
// without a parent. An empty node, or no property holder, gives an empty table.
CPropTable BuildHierarchyTable(const THeaderNode& node);

}  // namespace qoz::anm
