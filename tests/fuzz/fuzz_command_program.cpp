// Programs of the command language from arbitrary resources, binary or text: whatever the cells
// hold (deep nesting, references that loop, unknown commands, cells of any type), compiling answers
// true or false with the output untouched on failure, and a compiled program runs to its end against
// a property table.
#include <cstdint>
#include <cstdlib>

#include "qot/cmd/Types.h"
#include "qot/mem/memory.h"
#include "qot/ptable/CPropHolder.h"
#include "qot/ptable/CPropTable.h"
#include "qot/streams/CMemInputStream.h"
#include "res/CRes.h"
#include "res/EditRes.h"
#include "res/IOReader.h"
#include "res/ParseText.h"
#include "res/resLock.h"

using namespace qoz;
using qot::Types;
using TId = qot::HashStringNS;

namespace {

// The value types the program returns, so that the run is given a result of the right type.
u32 gReturned = 0;
enum : u32 { kNumber = 1, kId = 2, kOther = 4 };

bool BuildRecordedReturn(const resLock& fn, qot::CBuildCommand& node) {
  if (fn.GetSize() != 1) return false;
  qot::CBuildCommand* value = node.GetChild(0);
  if (!qot::CBuildCommand::Compile(value, fn.Item(0u))) return false;
  const Types::TRunFn run = Types::GetFn(Types::Return, value->GetResultType());
  if (!run) return false;
  const u32 type = value->GetResultTypeId();
  if (type == dtl::TypeId<TId>::Id()) gReturned |= kId;
  else if (type == dtl::TypeId<int>::Id() || type == dtl::TypeId<unsigned int>::Id() || type == dtl::TypeId<float>::Id())
    gReturned |= kNumber;
  else gReturned |= kOther;
  node.SetResult(run, dtl::TypeId<void>::Get());
  return true;
}

bool Load(const uint8_t* data, size_t size, res::CRes& resource) {
  {
    qot::CMemInputStream in(data, u32(size));
    res::IOReader reader;
    if (reader.Load(&in, resource)) return true;
  }
  res::EditRes edit;
  qot::CMemInputStream in(data, u32(size));
  return res::ParseTextToEditRes(&in, edit) && res::EditRes::ToRes(edit, resource);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready =
      (qot::mem::RegisterDefaultFactories(), qot::mem::InstallAllocators(), CreatePropHolder() && (Types::RegisterAll(), true));
  if (!ready || size > (1u << 20)) return 0;

  res::CRes resource;
  if (!Load(data, size, resource)) return 0;
  const resLock root(&resource);

  CPropTable table;
  table.Add<unsigned int>("Count", 3u);
  table.Add<int>("Level", -2);
  table.Add<float>("Scale", 1.5f);
  table.Add<TId>("Material", TId("Glass"));
  table.Add<double>("Weight", 2.0);  // a type without run functions
  const dtl::any_ptr context(&table);

  // The base commands as they stand.
  Types base;
  Types::TProgram program;
  program.code.push_back(7);
  if (base.CompileProgram(root, context, program)) abort();  // the output must be empty
  if (program.code.size() != 1) abort();
  program.free_mem();
  const bool built = base.CompileProgram(root, context, program);
  if (!built && !program.empty()) abort();
  program.free_mem();

  // Again with a Return that tells its type, and run.
  Types recorded;
  recorded.AddCommand("Return", &BuildRecordedReturn);
  gReturned = 0;
  if (!recorded.CompileProgram(root, context, program)) return 0;
  if (gReturned == kId) {
    TId result;
    Types::Execute(program, context, dtl::any_ptr(&result));
  } else if (gReturned == kNumber) {
    int result = -1;
    Types::Execute(program, context, dtl::any_ptr(&result));
  } else {
    Types::Execute(program, context, dtl::any_ptr());
  }
  Types::TProgram copy = program;
  program.free_mem();
  Types::Execute(copy, context, dtl::any_ptr());
  copy.free_mem();
  return 0;
}
