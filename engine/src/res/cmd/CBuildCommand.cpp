// Compiling programs: the build nodes, their pool, the dispatch from cells to builders and the
// emission of threaded code.
#include <new>

#include "qot/cmd/Types.h"
#include "qot/dtl/rawPool.h"
#include "res/EType.h"
#include "res/resLock.h"

namespace qoz::qot {

bool BuildBlock(const resLock& cell, CBuildCommand& node);
bool BuildLiteral(const resLock& cell, CBuildCommand& node);

namespace {

// Nodes below the root; set up on first use and released whenever no node is left in it.
dtl::rawPool gNodePool;

CBuildCommand* NewNode(Types* owner, const dtl::any_ptr& context) {
  if (!gNodePool.is_init() && !gNodePool.init(sizeof(CBuildCommand), 4096, "CBuildCommand")) return nullptr;
  void* item = gNodePool.alloc();
  return item ? ::new (item) CBuildCommand(owner, context) : nullptr;
}

void FreeNode(CBuildCommand* node) {
  node->~CBuildCommand();
  gNodePool.free(node);
  if (gNodePool.count() == 0) gNodePool.destroy();
}

}  // namespace

CBuildCommand::CBuildCommand(Types* owner, const dtl::any_ptr& context)
    : mOwner(owner), mContext(context), mResultType(dtl::TypeId<void>::Get()), mRoot(this) {}

CBuildCommand::~CBuildCommand() {
  for (CBuildCommand* child : mChildren)
    if (child) FreeNode(child);
  mChildren.free_mem();
}

CBuildCommand* CBuildCommand::GetChild(u32 i) {
  if (i < mChildren.size() && mChildren[i]) return mChildren[i];
  if (mRoot->mNodes >= Types::kMaxNodes) return nullptr;
  if (i >= mChildren.size() && !mChildren.resize(i + 1, nullptr)) return nullptr;
  CBuildCommand* child = NewNode(mOwner, mContext);
  if (!child) return nullptr;
  child->mRoot = mRoot;
  child->mDepth = mDepth + 1;
  ++mRoot->mNodes;
  mChildren[i] = child;
  return child;
}

void CBuildCommand::SetResult(Types::TRunFn function, const dtl::TTypeIdInfo* resultType) {
  mFunction = function;
  mResultType = resultType;
}

bool CBuildCommand::Compile(CBuildCommand* node, const resLock& cell) {
  if (!node || !cell.IsValid() || node->mDepth >= Types::kMaxDepth) return false;
  switch (cell.GetType()) {
    case res::TYPE_ARRAY:
      return cell.cell->IsCellArray() && BuildBlock(cell, *node);
    case res::TYPE_FUNCTION: {
      const Types::TBuilder builder = node->mOwner->FindCommand(cell.cell->Val<res::FnHnd>(*cell.res).mName);
      return builder && builder(cell, *node);
    }
    default:
      return BuildLiteral(cell, *node);
  }
}

void CBuildCommand::Measure(u32& words, u64& bytes, u32& constants) const {
  words += 1 + mChildren.size();
  if (!mConstant.empty()) {
    ++words;
    ++constants;
    bytes = dtl::typed_buffer::place(bytes, mConstant.info()) + mConstant.info()->Size();
  }
  for (const CBuildCommand* child : mChildren)
    if (child) child->Measure(words, bytes, constants);
}

bool CBuildCommand::Emit(const CBuildCommand& node, dtl::vector<Types::TWord>& code, dtl::typed_buffer& data) {
  if (!node.mFunction || !code.push_back(Types::FnWord(node.mFunction))) return false;
  if (!node.mConstant.empty()) {
    const u32 index = data.push_back(node.mConstant.info(), node.mConstant.data());
    if (index == dtl::typed_buffer::npos || !code.push_back(index)) return false;
  }
  const u32 first = code.size();
  if (!code.resize(first + node.mChildren.size(), 0)) return false;
  for (u32 i = 0; i < node.mChildren.size(); ++i) {
    const CBuildCommand* child = node.mChildren[i];
    if (!child) return false;
    code[first + i] = code.size();
    if (!Emit(*child, code, data)) return false;
  }
  return true;
}

bool Types::CompileProgram(const resLock& cell, const dtl::any_ptr& context, TProgram& out) {
  if (!out.code.empty() || !out.data.empty()) return false;
  CBuildCommand root(this, context);
  if (!CBuildCommand::Compile(&root, cell)) return false;
  u32 words = 0, constants = 0;
  u64 bytes = 0;
  root.Measure(words, bytes, constants);
  if (bytes > 0x7FFFFFFFu) return false;
  TProgram program;
  if (!program.code.reserve(words) || !program.data.reserve(u32(bytes), constants)) return false;
  if (!CBuildCommand::Emit(root, program.code, program.data)) return false;
  program.code.shrink_to_fit();
  program.data.shrink_to_fit();
  out.code.swap(program.code);
  out.data.swap(program.data);
  return true;
}

}  // namespace qoz::qot
