#pragma once
// Builds editable trees from the node documents of ResTestDoc.h through the editable resource's
// own creators, so that the same document can be had loaded and editable. References are not
// built here.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ResTestDoc.h"
#include "res/EditRes.h"

namespace restest {

using qoz::res::CEditResRef;
using qoz::res::EditRes;

// A new parentless cell holding the node; -1 when a creator failed.
inline qoz::s32 BuildEdit(EditRes& edit, const Node& n) {
  using namespace qoz;
  using namespace qoz::res;
  CEditResRef made;
  switch (n.kind) {
    case Node::kUInt: made = edit.Create<u32>(n.u); break;
    case Node::kInt: made = edit.Create<s32>(n.i); break;
    case Node::kFloat: made = edit.Create<float>(n.f); break;
    case Node::kUInts: made = edit.CreateArray<u32>(n.words.data(), u32(n.words.size())); break;
    case Node::kInts: made = edit.CreateArray<s32>(reinterpret_cast<const s32*>(n.words.data()), u32(n.words.size())); break;
    case Node::kFloats:
      made = edit.CreateArray<float>(reinterpret_cast<const float*>(n.words.data()), u32(n.words.size()));
      break;
    case Node::kBin: made = edit.Create<BinArray>(BinArray(n.bytes.data(), n.width, u32(n.bytes.size() / n.width))); break;
    case Node::kStr: made = edit.Create<StrData>(StrData(n.text.data(), u32(n.text.size()))); break;
    case Node::kId: made = edit.Create<qot::HashStringNS>(qot::HashStringNS(n.text.c_str())); break;
    case Node::kFileId: made = edit.Create<resFileId>(resFileId(n.text.c_str())); break;
    case Node::kNull: made = edit.NewCell(TYPE_NULL); break;
    case Node::kDict: made = edit.NewCell(TYPE_DICT); break;
    case Node::kArray: made = edit.NewCell(TYPE_ARRAY); break;
    case Node::kFn: made = edit.Create<FnHnd>(FnHnd(n.text.c_str())); break;
    case Node::kRef: return -1;
  }
  if (made.IsEmpty()) return -1;
  const u32 index = made.GetIndex();
  if (n.kind == Node::kDict) {
    for (size_t k = 0; k + 1 < n.items.size(); k += 2) {
      const s32 key = BuildEdit(edit, n.items[k]);
      const s32 value = BuildEdit(edit, n.items[k + 1]);
      if (key < 0 || value < 0 || !edit.AddPair(index, u32(key), u32(value))) return -1;
    }
  } else if (n.kind == Node::kArray || n.kind == Node::kFn) {
    for (const Node& item : n.items) {
      const s32 child = BuildEdit(edit, item);
      if (child < 0 || !edit.AddChild(index, u32(child))) return -1;
    }
  }
  return s32(index);
}

// The document as the tree's root: a dictionary or array root takes the place of cell 0.
inline CEditResRef BuildEditRoot(EditRes& edit, const Node& root) {
  using namespace qoz::res;
  edit.Clear(0);
  CEditResRef top = edit.GetRoot();
  if (root.kind == Node::kArray) edit.SetType(0, TYPE_ARRAY);
  if (root.kind == Node::kDict || root.kind == Node::kArray) {
    for (size_t k = 0; k < root.items.size(); ++k) {
      const qoz::s32 a = BuildEdit(edit, root.items[k]);
      if (a < 0) return CEditResRef();
      if (root.kind == Node::kArray) {
        if (!edit.AddChild(0, qoz::u32(a))) return CEditResRef();
        continue;
      }
      const qoz::s32 b = BuildEdit(edit, root.items[++k]);
      if (b < 0 || !edit.AddPair(0, qoz::u32(a), qoz::u32(b))) return CEditResRef();
    }
    return top;
  }
  const qoz::s32 cell = BuildEdit(edit, root);
  return cell < 0 ? CEditResRef() : CEditResRef(&edit, qoz::u32(cell));
}

}  // namespace restest
