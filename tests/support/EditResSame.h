#pragma once
// Two editable resources compared cell for cell (every field, every child list, the character and
// number buffers, the id table), and a type catalogue whose XML converters forward to another
// catalogue's: while it is the current one, XML documents convert node by node through the
// catalogue, the way any converter registered by a game would make them.
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

#include "qot/mem/CreateObjects.h"
#include "qot/ptable/CUtilTypeConverters.h"
#include "qot/ptable/CUtilTypes.h"
#include "res/EditRes.h"
#include "res/FormatConvert.h"

namespace qoz::test {

// Empty when the two trees are the same; otherwise where they first differ.
inline std::string EditResDifference(const res::EditRes& a, const res::EditRes& b) {
  char text[160];
  if (a.GetCellCount() != b.GetCellCount()) {
    std::snprintf(text, sizeof text, "cell counts %u and %u", a.GetCellCount(), b.GetCellCount());
    return text;
  }
  for (u32 i = 0; i < a.GetCellCount(); ++i) {
    const res::TEditCell* x = a.GetCell(i);
    const res::TEditCell* y = b.GetCell(i);
    const bool same = x->mType == y->mType && x->mCount == y->mCount && x->mWidth == y->mWidth &&
                      x->mValue == y->mValue && x->mParent == y->mParent && x->mChildCount == y->mChildCount &&
                      x->mChildCapacity == y->mChildCapacity && x->mChildrenPooled == y->mChildrenPooled &&
                      (x->mChildCount == 0 ||
                       std::memcmp(x->mChildren, y->mChildren, x->mChildCount * sizeof(u32)) == 0);
    if (!same) {
      std::snprintf(text, sizeof text,
                    "cell %u: type %u/%u count %u/%u value %u/%u parent %d/%d children %u/%u capacity %u/%u", i,
                    x->mType, y->mType, x->mCount, y->mCount, x->mValue, y->mValue, x->mParent, y->mParent,
                    x->mChildCount, y->mChildCount, x->mChildCapacity, y->mChildCapacity);
      return text;
    }
  }
  if (a.GetCharCount() != b.GetCharCount() ||
      (a.GetCharCount() && std::memcmp(a.GetChars(), b.GetChars(), a.GetCharCount()) != 0))
    return "character buffers";
  if (a.GetNumberCount() != b.GetNumberCount() ||
      (a.GetNumberCount() && std::memcmp(a.GetNumbers(), b.GetNumbers(), a.GetNumberCount() * 4) != 0))
    return "number buffers";
  const auto& ia = a.GetContext().mIds;
  const auto& ib = b.GetContext().mIds;
  if (ia.size() != ib.size()) return "id table sizes";
  for (u32 i = 0; i < ia.size(); ++i)
    if (!(ia[i] == ib[i])) return "id " + std::to_string(i);
  return std::string();
}

class CForwardingXMLConverters {
 public:
  // Becomes the current catalogue (as the one constructed last) until it is destroyed; the target
  // must outlive it.
  explicit CForwardingXMLConverters(qot::CUtilTypes& target) {
    for (u32 kind : {1u, 2u, 10u})
      if (qot::CConverterXMLToEditRes* c = target.FindConverter<qot::CConverterXMLToEditRes>(kind))
        mTypes.AddConverter<qot::CConverterXMLToEditRes>(kind, cfg::CreateObject<TForward>(0, cfg::TMemoryMonitorInfo(), c));
  }

 private:
  struct TForward : qot::CConverterXMLToEditRes {
    explicit TForward(qot::CConverterXMLToEditRes* target) : mTarget(target) {}
    void Convert(res::CEditResRef& parent, const qot::TXMLNode* node, const qot::TXMLAttribute* attribute,
                 const char* name, const qot::HashStringNS& key) override {
      mTarget->Convert(parent, node, attribute, name, key);
    }
    qot::CConverterXMLToEditRes* mTarget;
  };
  qot::CUtilTypes mTypes;
};

// A document filled by fill, converted node by node (through converters forwarding to target's)
// and at once (through a catalogue of its own), twice each, the second time beside the first; the
// difference of the two trees. atOnceCells, when given, receives the cell count of the tree made at
// once.
inline std::string XMLDifferenceBothWays(qot::CUtilTypes& target, const std::function<void(qot::TXMLDocument*)>& fill,
                                         u32* atOnceCells = nullptr) {
  const auto convert = [](res::EditRes& edit, const qot::TXMLDocument* doc) {
    return qot::XMLToEditRes(&edit, doc) == 1 && qot::XMLToEditRes(&edit, doc) == 1;
  };
  qot::TXMLDocument* doc = qot::CreateXMLDocument();
  fill(doc);
  res::EditRes nodeByNode, atOnce;
  bool converted;
  {
    CForwardingXMLConverters forwarding(target);
    converted = convert(nodeByNode, doc);
    qot::CUtilTypes own;
    qot::FillFormatConverters(own);
    converted = convert(atOnce, doc) && converted;
  }
  qot::DestroyXMLDocument(doc);
  if (atOnceCells) *atOnceCells = atOnce.GetCellCount();
  return converted ? EditResDifference(nodeByNode, atOnce) : std::string("a conversion failed");
}

}  // namespace qoz::test
