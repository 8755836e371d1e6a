// The command table and the builders of blocks, literals and the base commands.
#include "qot/cmd/Types.h"
#include "qot/dtl/scontainer.h"
#include "qot/ptable/CPropTable.h"
#include "res/EType.h"
#include "res/resLock.h"

namespace qoz::qot {

using TId = HashString<CHStrMgrNS>;

namespace {

template <class T>
const dtl::TTypeIdInfo* Type() {
  return dtl::TypeId<T>::Get();
}

u32 Args(const resLock& fn) { return fn.GetSize(); }

// Compiles argument arg of the call into child index child; the child's result type when it built,
// null otherwise.
const dtl::TTypeIdInfo* Arg(CBuildCommand& node, u32 child, const resLock& fn, u32 arg) {
  CBuildCommand* c = node.GetChild(child);
  if (!CBuildCommand::Compile(c, fn.Item(arg))) return nullptr;
  return c->GetResultType();
}

bool ArgIs(CBuildCommand& node, u32 child, const resLock& fn, u32 arg, const dtl::TTypeIdInfo* type) {
  return Arg(node, child, fn, arg) == type;
}

bool IsScalar(const resLock& cell, u32 type) { return cell.GetType() == type && cell.cell->GetCount() == 0; }

bool BuildIf(const resLock& fn, CBuildCommand& node) {
  const u32 n = Args(fn);
  if (n != 2 && n != 4) return false;
  if (!ArgIs(node, 0, fn, 0, Type<bool>()) || !ArgIs(node, 1, fn, 1, Type<void>())) return false;
  // With four arguments the third only separates the branches ("Else"): it is never looked at.
  if (n == 4 && !ArgIs(node, 2, fn, 3, Type<void>())) return false;
  node.SetResult(n == 4 ? &Types::BaseRuns::IfElse : &Types::BaseRuns::If, Type<void>());
  return true;
}

template <class T>
bool AddKey(dtl::scontainer<false>& keys, const T& key) {
  return keys.push_back(&key) != nullptr;
}

bool BuildSwitch(const resLock& fn, CBuildCommand& node) {
  const u32 n = Args(fn);
  if (n < 1) return false;
  const dtl::TTypeIdInfo* selector = Arg(node, 0, fn, 0);
  u32 keyCell;
  dtl::scontainer<false> keys;
  if (selector == Type<TId>()) {
    keyCell = res::TYPE_ID;
    keys.set_info(dtl::svector<TId>::__Init());
  } else if (selector == Type<unsigned int>()) {
    keyCell = res::TYPE_UINT;
    keys.set_info(dtl::svector<unsigned int>::__Init());
  } else if (selector == Type<int>()) {
    keyCell = res::TYPE_INT;
    keys.set_info(dtl::svector<int>::__Init());
  } else {
    return false;
  }
  u32 pairs = 0;
  for (u32 k = 1; k + 1 < n; k += 2) {
    const resLock key = fn.Item(k);
    if (!key.IsValid() || !IsScalar(key, keyCell)) return false;
    const bool added = keyCell == res::TYPE_ID ? AddKey(keys, key.GetId()) : AddKey(keys, key.GetUInt());
    if (!added) return false;
    ++pairs;
    if (!ArgIs(node, pairs, fn, k + 1, Type<void>())) return false;
  }
  const bool withDefault = n % 2 == 0;
  if (withDefault && !ArgIs(node, pairs + 1, fn, n - 1, Type<void>())) return false;
  node.GetResultStorage() = keys;
  Types::TRunFn run;
  if (keyCell == res::TYPE_ID)
    run = withDefault ? &Types::BaseRuns::Switch<true, true> : &Types::BaseRuns::Switch<true, false>;
  else
    run = withDefault ? &Types::BaseRuns::Switch<false, true> : &Types::BaseRuns::Switch<false, false>;
  node.SetResult(run, Type<void>());
  return true;
}

bool BuildAnd(const resLock& fn, CBuildCommand& node) {
  if (Args(fn) != 2 || !ArgIs(node, 0, fn, 0, Type<bool>()) || !ArgIs(node, 1, fn, 1, Type<bool>())) return false;
  node.SetResult(&Types::BaseRuns::And, Type<bool>());
  return true;
}

bool BuildOr(const resLock& fn, CBuildCommand& node) {
  if (Args(fn) != 2 || !ArgIs(node, 0, fn, 0, Type<bool>()) || !ArgIs(node, 1, fn, 1, Type<bool>())) return false;
  node.SetResult(&Types::BaseRuns::Or, Type<bool>());
  return true;
}

bool BuildNot(const resLock& fn, CBuildCommand& node) {
  if (Args(fn) != 1 || !ArgIs(node, 0, fn, 0, Type<bool>())) return false;
  node.SetResult(&Types::BaseRuns::Not, Type<bool>());
  return true;
}

template <Types::ECommands Kind>
bool BuildCompare(const resLock& fn, CBuildCommand& node) {
  if (Args(fn) != 2) return false;
  const dtl::TTypeIdInfo* left = Arg(node, 0, fn, 0);
  if (!left || Arg(node, 1, fn, 1) != left) return false;
  const Types::TRunFn run = Types::GetFn(Kind, left);
  if (!run) return false;
  node.SetResult(run, Type<bool>());
  return true;
}

bool BuildReturn(const resLock& fn, CBuildCommand& node) {
  if (Args(fn) != 1) return false;
  const dtl::TTypeIdInfo* type = Arg(node, 0, fn, 0);
  const Types::TRunFn run = type ? Types::GetFn(Types::Return, type) : nullptr;
  if (!run) return false;
  node.SetResult(run, Type<void>());
  return true;
}

// The first entry of the property table named by the id cell; its index and value type.
bool FindProperty(const resLock& name, CBuildCommand& node, bool write, u32& index, const dtl::TTypeIdInfo*& type) {
  const dtl::any_ptr& context = node.GetContext();
  if (!name.IsValid() || name.GetType() != res::TYPE_ID || !context.is<CPropTable>()) return false;
  // A program that writes needs a table it may write to.
  CPropTable* mutableTable = context.get<CPropTable>();
  if (write && !mutableTable) return false;
  const CPropTable* table = context.get_const<CPropTable>();
  if (!table->HasBody() && mutableTable) mutableTable->CreateBody();
  const TId id = name.GetId();
  for (u32 i = 0; i < table->Size(); ++i) {
    if (table->GetName(i) != id) continue;
    const CPropType* prop = table->GetType(i);
    if (!prop) return false;
    index = i;
    type = prop->GetTypeId();
    return true;
  }
  return false;
}

bool BuildGet(const resLock& fn, CBuildCommand& node) {
  u32 index = 0;
  const dtl::TTypeIdInfo* type = nullptr;
  if (Args(fn) != 1 || !FindProperty(fn.Item(0u), node, false, index, type)) return false;
  const Types::TRunFn run = Types::GetFn(Types::Get, type);
  if (!run) return false;
  node.GetResultStorage() = index;
  node.SetResult(run, type);
  return true;
}

bool BuildSet(const resLock& fn, CBuildCommand& node) {
  u32 index = 0;
  const dtl::TTypeIdInfo* type = nullptr;
  if (Args(fn) != 2 || !FindProperty(fn.Item(0u), node, true, index, type)) return false;
  if (!ArgIs(node, 0, fn, 1, type)) return false;
  const Types::TRunFn run = Types::GetFn(Types::Set, type);
  if (!run) return false;
  node.GetResultStorage() = index;
  node.SetResult(run, Type<void>());
  return true;
}

}  // namespace

bool BuildBlock(const resLock& cell, CBuildCommand& node) {
  const u32 n = cell.GetSize();
  node.GetResultStorage() = n;
  for (u32 i = 0; i < n; ++i)
    if (!ArgIs(node, i, cell, i, Type<void>())) return false;
  node.SetResult(&Types::BaseRuns::Block, Type<void>());
  return true;
}

bool BuildLiteral(const resLock& cell, CBuildCommand& node) {
  dtl::any& constant = node.GetResultStorage();
  switch (cell.GetType()) {
    // A numeric array is not a number.
    case res::TYPE_UINT:
      if (cell.cell->GetCount() != 0) return false;
      constant = cell.GetUInt();
      node.SetResult(&Types::BaseRuns::LiteralValue, Type<unsigned int>());
      return true;
    case res::TYPE_INT:
      if (cell.cell->GetCount() != 0) return false;
      constant = cell.GetInt();
      node.SetResult(&Types::BaseRuns::LiteralValue, Type<int>());
      return true;
    case res::TYPE_FLOAT:
      if (cell.cell->GetCount() != 0) return false;
      constant = cell.GetFloat();
      node.SetResult(&Types::BaseRuns::LiteralAddress, Type<float>());
      return true;
    case res::TYPE_STRING: {
      const char* text = cell.GetString();
      if (!text) return false;
      constant = TId(text);
      node.SetResult(&Types::BaseRuns::LiteralAddress, Type<TId>());
      return true;
    }
    case res::TYPE_ID:
      constant = cell.GetId();
      node.SetResult(&Types::BaseRuns::LiteralAddress, Type<TId>());
      return true;
    case res::TYPE_FILEID:
      constant = cell.GetFileId();
      node.SetResult(&Types::BaseRuns::LiteralAddress, Type<resFileId>());
      return true;
    default:
      return false;
  }
}

Types::Types(const dtl::any& ownerData) : mOwnerData(ownerData) {
  AddCommand("Eq", &BuildCompare<Eq>);
  AddCommand("NEq", &BuildCompare<NEq>);
  AddCommand("GEq", &BuildCompare<GEq>);
  AddCommand("LEq", &BuildCompare<LEq>);
  AddCommand("Gt", &BuildCompare<Gt>);
  AddCommand("Lt", &BuildCompare<Lt>);
  AddCommand("If", &BuildIf);
  AddCommand("Switch", &BuildSwitch);
  AddCommand("And", &BuildAnd);
  AddCommand("Or", &BuildOr);
  AddCommand("Not", &BuildNot);
  AddCommand("Return", &BuildReturn);
  AddCommand("Get", &BuildGet);
  AddCommand("Set", &BuildSet);
}

Types::~Types() {
  mOwnerData.reset();
  mCommands.free_mem();
}

void Types::AddCommand(const TId& name, TBuilder builder) {
  for (TCommand& command : mCommands) {
    if (command.first == name) {
      command.second = builder;
      return;
    }
  }
  mCommands.push_back(TCommand(name, builder));
}

void Types::RemoveCommand(const TId& name) {
  for (TCommand& command : mCommands) {
    if (command.first == name) {
      mCommands.erase_unordered(&command);
      return;
    }
  }
}

Types::TBuilder Types::FindCommand(const TId& name) const {
  for (const TCommand& command : mCommands)
    if (command.first == name) return command.second;
  return nullptr;
}

}  // namespace qoz::qot
