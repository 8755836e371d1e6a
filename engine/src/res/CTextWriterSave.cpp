// The resource side of the debug-reply writer: its lines as a resource, and that resource saved.
#include "qot/debug/CTextWriter.h"
#include "res/EditRes.h"
#include "res/ResFile.h"

namespace qoz::qot {

bool CTextWriter::ToEditRes(res::EditRes& out) const {
  using res::CEditResRef;
  using res::StrData;
  using TId = HashStringNS;
  out.Clear(0);
  CEditResRef root = out.GetRoot();
  CEditResRef lines = out.NewCell(res::TYPE_ARRAY);
  if (root.IsEmpty() || lines.IsEmpty() || !root.AddPairCells(out.Create<TId>(TId("Lines")), lines)) return false;
  // Only the lines of this reply: the slots beyond them still hold the lines of earlier ones.
  for (s32 i = 0; i < mLinesInUse; ++i) {
    const TLineInfo& line = mLines[u32(i)];
    if (line.mKind == kLineNone) continue;
    CEditResRef entry = out.NewCell(res::TYPE_DICT);
    if (entry.IsEmpty() || !lines.AddCell(entry)) return false;
    if (!entry.AddPair(TId("Type"), StrData(GetKindName(line.mKind))).ok) return false;
    if (!entry.AddPair(TId("Text"), StrData(line.mText ? line.mText : "")).ok) return false;
  }
  return true;
}

bool CTextWriter::SaveToFile(const resFileId& id) const {
  res::EditRes edit;
  res::CRes flat(false);
  return ToEditRes(edit) && res::EditRes::ToRes(edit, flat) &&
         res::SaveResFile(id, flat, res::ECompressionType::NONE);
}

}  // namespace qoz::qot
