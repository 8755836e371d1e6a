// Running compiled programs: the run-function tables, the registered run functions of each value type
// and the base commands' own run functions.
#include "qot/cmd/Types.h"

#include "qot/dtl/scontainer.h"
#include "qot/ptable/CPropTable.h"

namespace qoz::qot {

Types::TRunState Types::sRun;

namespace {

using TWord = Types::TWord;
using TFnTable = dtl::sorted_vector<u32, void*>;

TFnTable gFns[Types::kCommandKinds];

// How a value of each type travels in a code word: numbers by value, the rest by address.
template <class T>
struct TPass {
  static TWord Put(const T& v) { return reinterpret_cast<TWord>(&v); }
  static const T& Take(TWord w) { return *reinterpret_cast<const T*>(w); }
};
template <>
struct TPass<u32> {
  static TWord Put(const u32& v) { return v; }
  static u32 Take(TWord w) { return u32(w); }
};
template <>
struct TPass<s32> {
  static TWord Put(const s32& v) { return u32(v); }
  static s32 Take(TWord w) { return s32(u32(w)); }
};

// What Get answers for an entry that is no longer there or a by-reference entry that points nowhere.
template <class T>
const T& Neutral() {
  static const T sValue{};
  return sValue;
}

}  // namespace

// ---- registered run functions ----

template <class T>
TWord Types::Run<T>::Get() {
  const u32 index = *static_cast<const u32*>(Constant(sRun.operands[0]));
  const CPropTable* table = static_cast<const CPropTable*>(sRun.context.const_object());
  const ptable* values = table ? table->GetValues() : nullptr;
  const void* value = values && index < values->Count() ? values->Read(index) : nullptr;
  return TPass<T>::Put(value ? *static_cast<const T*>(value) : Neutral<T>());
}

template <class T>
TWord Types::Run<T>::Set() {
  const TWord* ops = sRun.operands;
  const u32 index = *static_cast<const u32*>(Constant(ops[0]));
  const TWord value = RunChild(ops[1]);
  CPropTable* table = static_cast<CPropTable*>(sRun.context.object());
  ptable* values = table ? table->GetValues() : nullptr;
  if (!values || index >= values->Count()) return 0;
  // Write marks the entry modified; assigning an id to the item it holds changes nothing.
  if (T* slot = static_cast<T*>(values->Write(index))) *slot = TPass<T>::Take(value);
  return 0;
}

namespace {
// Where a returned T may go: a slot of its own type, or any of the one-word number kinds, which have
// always shared the slot's bits. A name returned into a number's slot (or a number into a name's)
// would write past it or leave a broken name, so it goes nowhere.
template <class T>
T* ReturnSlot(const dtl::any_ptr& result) {
  if (T* out = result.get<T>()) return out;
  if constexpr (sizeof(T) == sizeof(u32) && std::is_arithmetic_v<T>) {
    if (result.is<int>() || result.is<unsigned int>() || result.is<float>()) return static_cast<T*>(result.object());
  }
  return nullptr;
}
}  // namespace

template <class T>
TWord Types::Run<T>::Return() {
  const TWord value = RunChild(sRun.operands[0]);
  if (T* out = ReturnSlot<T>(sRun.result)) *out = TPass<T>::Take(value);
  sRun.returned = 1;
  return 0;
}

#define QOZ_CMD_COMPARE(Name, op)                            \
  template <class T>                                         \
  TWord Types::Run<T>::Name() {                              \
    const TWord* ops = sRun.operands;                        \
    const TWord right = ops[1];                              \
    const TWord a = RunChild(ops[0]);                        \
    const TWord b = RunChild(right);                         \
    return TPass<T>::Take(a) op TPass<T>::Take(b) ? 1u : 0u; \
  }
QOZ_CMD_COMPARE(Eq, ==)
QOZ_CMD_COMPARE(NEq, !=)
QOZ_CMD_COMPARE(GEq, >=)
QOZ_CMD_COMPARE(LEq, <=)
QOZ_CMD_COMPARE(Gt, >)
QOZ_CMD_COMPARE(Lt, <)
#undef QOZ_CMD_COMPARE

// ---- base commands ----

TWord Types::BaseRuns::Block() {
  const TWord* ops = sRun.operands;
  const u32 count = *static_cast<const u32*>(Constant(ops[0]));
  for (u32 i = 0; i < count; ++i) {
    RunChild(ops[1 + i]);
    if (sRun.returned) break;
  }
  return 0;
}

TWord Types::BaseRuns::LiteralValue() { return *static_cast<const u32*>(Constant(sRun.operands[0])); }

TWord Types::BaseRuns::LiteralAddress() { return reinterpret_cast<TWord>(Constant(sRun.operands[0])); }

TWord Types::BaseRuns::If() {
  const TWord* ops = sRun.operands;
  if (RunChild(ops[0]) == 1) RunChild(ops[1]);
  return 0;
}

TWord Types::BaseRuns::IfElse() {
  const TWord* ops = sRun.operands;
  if (RunChild(ops[0]) == 1) RunChild(ops[1]);
  else RunChild(ops[2]);
  return 0;
}

TWord Types::BaseRuns::And() {
  const TWord* ops = sRun.operands;
  if (RunChild(ops[0]) != 1) return 0;
  return RunChild(ops[1]);
}

TWord Types::BaseRuns::Or() {
  const TWord* ops = sRun.operands;
  if (RunChild(ops[0]) != 0) return 1;
  return RunChild(ops[1]);
}

TWord Types::BaseRuns::Not() { return RunChild(sRun.operands[0]) ^ 1u; }

template <bool Ids, bool Default>
TWord Types::BaseRuns::Switch() {
  const TWord* ops = sRun.operands;
  auto* keys = static_cast<dtl::scontainer<false>*>(const_cast<void*>(Constant(ops[0])));
  const u32 count = keys->size();
  const TWord selector = RunChild(ops[1]);
  if constexpr (Ids) {
    // A reference of our own: the statement may overwrite the value the selector came from.
    const HashString<CHStrMgrNS> held = TPass<HashString<CHStrMgrNS>>::Take(selector);
    const auto* key = static_cast<const HashString<CHStrMgrNS>*>(keys->data());
    for (u32 i = 0; i < count; ++i) {
      if (key[i] == held) {
        RunChild(ops[2 + i]);
        return 0;
      }
    }
  } else {
    const u32 value = u32(selector);
    const u32* key = static_cast<const u32*>(keys->data());
    for (u32 i = 0; i < count; ++i) {
      if (key[i] == value) {
        RunChild(ops[2 + i]);
        return 0;
      }
    }
  }
  if constexpr (Default) RunChild(ops[2 + count]);
  return 0;
}

template TWord Types::BaseRuns::Switch<false, false>();
template TWord Types::BaseRuns::Switch<false, true>();
template TWord Types::BaseRuns::Switch<true, false>();
template TWord Types::BaseRuns::Switch<true, true>();

// ---- running ----

void Types::Execute(const TProgram& program, const dtl::any_ptr& context, const dtl::any_ptr& result) {
  if (program.code.empty()) return;
  const TRunState outer = sRun;
  sRun.code = program.code.data();
  sRun.operands = sRun.code + 1;
  sRun.data = &program.data;
  sRun.bytes = program.data.bytes();
  sRun.constants = program.data.elements();
  sRun.context = context;
  sRun.result = result;
  sRun.returned = 0;
  reinterpret_cast<TRunFn>(sRun.code[0])();
  sRun = outer;
}

// ---- tables ----

Types::TRunFn Types::GetFn(ECommands kind, u32 typeId) {
  if (kind >= kCommandKinds) return nullptr;
  void* const* fn = gFns[kind].find_value(typeId);
  return fn ? reinterpret_cast<TRunFn>(*fn) : nullptr;
}

void Types::AddFn(ECommands kind, u32 typeId, TRunFn fn) {
  TFnTable& table = gFns[kind];
  if (void** slot = table.find_value(typeId)) *slot = reinterpret_cast<void*>(fn);
  else table.push_back(typeId, reinterpret_cast<void*>(fn));
}

template <class T>
void Types::RegisterType() {
  const u32 id = dtl::TypeId<T>::Id();
  AddFn(Get, id, &Run<T>::Get);
  AddFn(Set, id, &Run<T>::Set);
  AddFn(Return, id, &Run<T>::Return);
  AddFn(Eq, id, &Run<T>::Eq);
  AddFn(NEq, id, &Run<T>::NEq);
  AddFn(GEq, id, &Run<T>::GEq);
  AddFn(LEq, id, &Run<T>::LEq);
  AddFn(Gt, id, &Run<T>::Gt);
  AddFn(Lt, id, &Run<T>::Lt);
}

template void Types::RegisterType<unsigned int>();
template void Types::RegisterType<int>();
template void Types::RegisterType<float>();

void Types::RegisterAll() {
  RegisterType<unsigned int>();
  RegisterType<int>();
  RegisterType<float>();
  using TId = HashString<CHStrMgrNS>;
  const u32 id = dtl::TypeId<TId>::Id();
  AddFn(Get, id, &Run<TId>::Get);
  AddFn(Set, id, &Run<TId>::Set);
  AddFn(Return, id, &Run<TId>::Return);
  AddFn(Eq, id, &Run<TId>::Eq);
  AddFn(NEq, id, &Run<TId>::NEq);
  AddFn(Lt, id, &Run<TId>::Lt);
}

void Types::UnregisterAll() {
  for (TFnTable& table : gFns) table.free_mem();
}

}  // namespace qoz::qot
