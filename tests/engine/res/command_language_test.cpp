// The command language: programs written as resource text, compiled against a property table and
// run; build errors; owner commands; the limits on nesting and size.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "EditTextUtil.h"
#include "qot/cmd/Types.h"
#include "qot/mem/CreateObjects.h"
#include "qot/mem/memory.h"
#include "qot/ptable/CPropHolder.h"
#include "qot/ptable/CPropTable.h"
#include "res/CRes.h"
#include "res/EType.h"
#include "res/resLock.h"
#include "support/PropHolderScope.h"

namespace {

using namespace qoz;
using qot::Types;
using TId = qot::HashStringNS;

// A program text flattened into a loaded resource.
struct Doc {
  res::CRes res;
  bool ok = false;

  explicit Doc(const std::string& text) {
    res::EditRes edit;
    ok = edittest::Parse(text, edit) && res::EditRes::ToRes(edit, res);
  }
  resLock Root() { return resLock(&res); }
};

class CommandLanguage : public qoz::test::PropHolderScope, public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(CreatePropHolder());
    Types::RegisterAll();
    mTable.Add<unsigned int>("Count", 3u);
    mTable.Add<int>("Level", -2);
    mTable.Add<float>("Scale", 1.5f);
    mTable.Add<TId>("Material", TId("Glass"));
    mTable.Add<float>("Nan", std::nanf(""));
  }
  void TearDown() override {
    mTable = CPropTable();
    Types::UnregisterAll();
  }

  bool Compile(const std::string& text, Types::TProgram& program) {
    Doc doc(text);
    EXPECT_TRUE(doc.ok) << text;
    return mTypes.CompileProgram(doc.Root(), dtl::any_ptr(&mTable), program);
  }
  bool Builds(const std::string& text) {
    Types::TProgram program;
    const bool built = Compile(text, program);
    program.free_mem();
    return built;
  }
  // The int the program returns, starting from -1 as the graphics layer presets it; -99 when it does
  // not build.
  int RunInt(const std::string& text) {
    Types::TProgram program;
    if (!Compile(text, program)) return -99;
    int result = -1;
    Types::Execute(program, dtl::any_ptr(&mTable), dtl::any_ptr(&result));
    program.free_mem();
    return result;
  }

  CPropTable mTable;
  Types mTypes;
};

TEST_F(CommandLanguage, MaterialPrograms) {
  EXPECT_EQ(RunInt("( Return +0 )"), 0);

  const char* choose = "( Switch ( Get Material ) Metal ( Return +1 ) Glass ( Return +2 ) ( Return -1 ) )";
  Types::TProgram program;
  ASSERT_TRUE(Compile(choose, program));
  // Compiled once, run against changing values.
  const struct {
    const char* material;
    int variant;
  } cases[] = {{"Glass", 2}, {"metal", 1}, {"Wood", -1}, {"", -1}};
  for (const auto& c : cases) {
    ASSERT_TRUE(mTable.FindAndSetValue<TId>("Material", TId(c.material)));
    int variant = -1;
    Types::Execute(program, dtl::any_ptr(&mTable), dtl::any_ptr(&variant));
    EXPECT_EQ(variant, c.variant) << c.material;
  }
  program.free_mem();
}

TEST_F(CommandLanguage, ProgramsAndTheirResults) {
  const struct {
    const char* text;
    int result;
  } cases[] = {
      // Comparisons by type: unsigned, signed, float, ids.
      {"( If ( Eq ( Get Count ) 3 ) ( Return +1 ) )", 1},
      {"( If ( Lt ( Get Level ) +0 ) ( Return +1 ) Else ( Return +2 ) )", 1},
      {"( If ( Gt ( Get Count ) 4294967295 ) ( Return +1 ) Else ( Return +2 ) )", 2},  // unsigned order
      {"( If ( GEq ( Get Scale ) 1.5 ) ( Return +1 ) Else ( Return +2 ) )", 1},
      {"( If ( LEq ( Get Scale ) 1.25 ) ( Return +1 ) Else ( Return +2 ) )", 2},
      {"( If ( NEq ( Get Material ) glass ) ( Return +1 ) Else ( Return +2 ) )", 2},
      {"( If ( Eq \"GLASS\" ( Get Material ) ) ( Return +1 ) )", 1},  // a string literal is its id
      // NaN: every comparison false but NEq.
      {"( If ( Eq ( Get Nan ) ( Get Nan ) ) ( Return +1 ) Else ( Return +0 ) )", 0},
      {"( If ( NEq ( Get Nan ) ( Get Nan ) ) ( Return +1 ) Else ( Return +0 ) )", 1},
      {"( If ( Or ( Lt ( Get Nan ) ( Get Nan ) ) ( Or ( LEq ( Get Nan ) 1.0 ) ( GEq ( Get Nan ) 1.0 ) ) ) ( Return +1 ) "
       "Else ( Return +0 ) )",
       0},
      {"( If ( Gt ( Get Nan ) ( Get Nan ) ) ( Return +1 ) Else ( Return +0 ) )", 0},
      // Logic, short-circuited.
      {"( If ( And ( Eq 1 1 ) ( Not ( Eq 1 2 ) ) ) ( Return +1 ) )", 1},
      {"( If ( Or ( Eq 1 2 ) ( Eq 2 2 ) ) ( Return +1 ) Else ( Return +2 ) )", 1},
      {"( If ( Not ( Or ( Eq 1 2 ) ( Eq 2 3 ) ) ) ( Return +1 ) )", 1},
      // The third argument of a four-argument If is never looked at.
      {"( If ( Eq 1 2 ) ( Return +1 ) { .anything 5 } ( Return +2 ) )", 2},
      // Blocks stop at a Return, also one inside an If.
      {"[ ( Return +1 ) ( Return +2 ) ]", 1},
      {"[ ( If ( Eq 1 1 ) ( Return +4 ) ) ( Return +5 ) ]", 4},
      {"[ [ ( Return +6 ) ] ( Return +7 ) ]", 6},
      {"[ ]", -1},
      {"( If ( Eq 1 2 ) ( Return +1 ) )", -1},  // no Return: the preset stays
      // Switch: int and unsigned selectors, duplicate keys, only a selector, selector and default.
      {"( Switch ( Get Level ) +1 ( Return +1 ) -2 ( Return +2 ) -2 ( Return +3 ) )", 2},
      {"( Switch ( Get Count ) 1 ( Return +1 ) 3 ( Return +3 ) ( Return +9 ) )", 3},
      {"( Switch ( Get Count ) 1 ( Return +1 ) ( Return +9 ) )", 9},
      {"( Switch ( Get Count ) )", -1},
      {"( Switch ( Get Count ) ( Return +5 ) )", 5},
      // Set, then Get of the new value; a command's name ignores case.
      {"[ ( set Level +7 ) ( Return ( GET Level ) ) ]", 7},
      {"[ ( Set Material Metal ) ( Switch ( Get Material ) Metal ( Return +1 ) ( Return +2 ) ) ]", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(RunInt(c.text), c.result);
    mTable.FindAndSetValue<int>("Level", -2);
    mTable.FindAndSetValue<TId>("Material", TId("Glass"));
  }
}

TEST_F(CommandLanguage, BuildErrors) {
  const char* refused[] = {
      "( Explode 1 )",                                   // unknown command
      "( Eq ( Get Count ) +0 )",                         // unsigned against int
      "( If ( Eq 1 1 ) ( Return +1 ) ( Return +2 ) )",   // If with three arguments
      "( If ( Eq 1 1 ) )",
      "( If 1 ( Return +1 ) )",                          // the condition is not a predicate
      "( If ( Eq 1 1 ) 5 )",                             // a statement must be void
      "( And ( Eq 1 1 ) )",
      "( Or ( Eq 1 1 ) 2 )",
      "( Not 1 )",
      "( Return ( Eq 1 1 ) )",                           // no Return for a predicate
      "( Return )",
      "( Return @\"data/a.res\" )",                      // file ids have no registered run functions
      "( Return 1 2 )",
      "( Gt Glass Metal )",                              // ids have no Gt
      "( Get Missing )",                                 // no such property
      "( Get \"Count\" )",                               // the name must be an id cell
      "( Set Count +1 )",                                // value of another type
      "( Set Count )",
      "( Switch ( Get Scale ) 1.5 ( Return +1 ) )",       // float selector
      "( Switch ( Get Count ) +3 ( Return +1 ) )",        // key of another cell type
      "( Switch ( Get Material ) \"Glass\" ( Return +1 ) )",
      "( Switch ( Get Count ) 3 5 )",                     // a statement must be void
      "( Switch )",
      "[ ( Return +1 ) 5 ]",                             // a block holds statements
      "[ ( Return +1 ) ( Explode ) ]",
      "( Eq < 1 2 > < 1 2 > )",                          // numeric arrays are not literals
      "( Return null )",                                 // not a literal
      "{ .a 1 }",
  };
  for (const char* text : refused) {
    SCOPED_TRACE(text);
    Types::TProgram program;
    program.code.push_back(42);  // untouched on failure
    Doc doc(text);
    ASSERT_TRUE(doc.ok);
    Types::TProgram fresh;
    EXPECT_FALSE(mTypes.CompileProgram(doc.Root(), dtl::any_ptr(&mTable), fresh));
    EXPECT_TRUE(fresh.empty());
    // The output must be empty to begin with.
    EXPECT_FALSE(mTypes.CompileProgram(Doc("( Return +0 )").Root(), dtl::any_ptr(&mTable), program));
    EXPECT_EQ(program.code.size(), 1u);
    program.free_mem();
  }

  // Get and Set need a property table as context; Set needs one it may write.
  Types::TProgram program;
  int notATable = 0;
  EXPECT_FALSE(mTypes.CompileProgram(Doc("( Return ( Get Count ) )").Root(), dtl::any_ptr(&notATable), program));
  const CPropTable* readOnly = &mTable;
  EXPECT_TRUE(mTypes.CompileProgram(Doc("( Return ( Get Level ) )").Root(), dtl::any_ptr(readOnly), program));
  program.free_mem();
  EXPECT_FALSE(mTypes.CompileProgram(Doc("( Set Level +1 )").Root(), dtl::any_ptr(readOnly), program));
  // An empty table gets a body and still has no such property.
  CPropTable empty;
  EXPECT_FALSE(mTypes.CompileProgram(Doc("( Return ( Get Count ) )").Root(), dtl::any_ptr(&empty), program));
  EXPECT_TRUE(empty.HasBody());

  // Without registered run functions nothing that needs one builds.
  Types::UnregisterAll();
  EXPECT_FALSE(Builds("( Return +0 )"));
  EXPECT_TRUE(Builds("[ ]"));
  Types::RegisterAll();
  EXPECT_TRUE(Builds("( Return +0 )"));
}

TEST_F(CommandLanguage, RunFunctionTables) {
  EXPECT_EQ(Types::GetFn(Types::Lt, dtl::TypeId<unsigned int>::Id()), &Types::Run<unsigned int>::Lt);
  EXPECT_NE(Types::GetFn(Types::Lt, dtl::TypeId<TId>::Id()), nullptr);
  EXPECT_EQ(Types::GetFn(Types::Gt, dtl::TypeId<TId>::Id()), nullptr);
  EXPECT_EQ(Types::GetFn(Types::Get, dtl::TypeId<double>::Id()), nullptr);
  EXPECT_EQ(Types::GetFn(Types::kCommandKinds, dtl::TypeId<int>::Id()), nullptr);
  Types::RegisterAll();  // twice: the same functions, no second entries
  EXPECT_EQ(Types::GetFn(Types::Set, dtl::TypeId<float>::Id()), &Types::Run<float>::Set);
}

TEST_F(CommandLanguage, SetMarksTheEntryAndKeepsIdsCounted) {
  Types::TProgram program;
  ASSERT_TRUE(Compile("[ ( Set Material \"Marble\" ) ( Set Scale 2.5 ) ]", program));
  mTable.ClearModified();
  Types::Execute(program, dtl::any_ptr(&mTable), dtl::any_ptr());
  program.free_mem();  // the program's "Marble" goes; the table's stays
  const int material = mTable.Find<TId>("Material");
  ASSERT_GE(material, 0);
  EXPECT_TRUE(mTable.IsModified(u32(material)));
  EXPECT_STREQ(mTable.GetValue<TId>(u32(material))->c_str(), "Marble");
  EXPECT_EQ(*mTable.FindValue<float>("Scale"), 2.5f);
  EXPECT_FALSE(mTable.IsModified(u32(mTable.Find<int>("Level"))));

  // A Return of an id counts the caller's copy.
  ASSERT_TRUE(Compile("( Return ( Get Material ) )", program));
  TId out;
  Types::Execute(program, dtl::any_ptr(&mTable), dtl::any_ptr(&out));
  program.free_mem();
  EXPECT_EQ(out, TId("marble"));

  // A name returned into a number's slot (as a pass's logic takes its variation) goes nowhere, and so
  // does a number returned into a name's slot; the number kinds still share their one word.
  ASSERT_TRUE(Compile("( Return ( Get Material ) )", program));
  int variation = -1;
  Types::Execute(program, dtl::any_ptr(&mTable), dtl::any_ptr(&variation));
  program.free_mem();
  EXPECT_EQ(variation, -1);
  ASSERT_TRUE(Compile("( Return ( Get Level ) )", program));
  TId name("kept");
  Types::Execute(program, dtl::any_ptr(&mTable), dtl::any_ptr(&name));
  unsigned int word = 0;
  Types::Execute(program, dtl::any_ptr(&mTable), dtl::any_ptr(&word));
  program.free_mem();
  EXPECT_EQ(name, TId("kept"));
  EXPECT_EQ(word, unsigned(*mTable.FindValue<int>("Level")));
}

TEST_F(CommandLanguage, ProgramsOutliveTheirResourceAndEmptyProgramsDoNothing) {
  Types::TProgram program;
  {
    Doc doc("( Switch ( Get Material ) Glass ( Return 1.75 ) )");
    ASSERT_TRUE(doc.ok);
    ASSERT_TRUE(mTypes.CompileProgram(doc.Root(), dtl::any_ptr(&mTable), program));
  }
  float out = 0;
  Types::Execute(program, dtl::any_ptr(&mTable), dtl::any_ptr(&out));
  EXPECT_EQ(out, 1.75f);
  // A copy owns its constants.
  Types::TProgram copy = program;
  program.free_mem();
  out = 0;
  Types::Execute(copy, dtl::any_ptr(&mTable), dtl::any_ptr(&out));
  EXPECT_EQ(out, 1.75f);
  copy.free_mem();

  int untouched = 12;
  Types::Execute(Types::TProgram(), dtl::any_ptr(&mTable), dtl::any_ptr(&untouched));
  EXPECT_EQ(untouched, 12);
}

// An owner command: ( Twice <int> ) answers twice the value; it reads the owner's data at build time.
Types::TWord RunTwice() { return Types::TWord(u32(int(Types::RunChild(Types::Operands()[0])) * 2)); }
Types::TWord RunPlusOwner() {
  const int add = *static_cast<const int*>(Types::Constant(Types::Operands()[0]));
  return Types::TWord(u32(int(Types::RunChild(Types::Operands()[1])) + add));
}
bool BuildTwice(const resLock& fn, qot::CBuildCommand& node) {
  if (fn.GetSize() != 1 || !qot::CBuildCommand::Compile(node.GetChild(0), fn.Item(0u))) return false;
  if (node.GetChild(0)->GetResultType() != dtl::TypeId<int>::Get()) return false;
  node.SetResult(&RunTwice, dtl::TypeId<int>::Get());
  return true;
}
bool BuildPlusOwner(const resLock& fn, qot::CBuildCommand& node) {
  const int* add = node.GetOwnerData().get<int>();
  if (!add || fn.GetSize() != 1 || !qot::CBuildCommand::Compile(node.GetChild(0), fn.Item(0u))) return false;
  node.GetResultStorage() = *add;
  node.SetResult(&RunPlusOwner, dtl::TypeId<int>::Get());
  return true;
}

TEST_F(CommandLanguage, OwnerCommandsAddedReplacedAndRemoved) {
  Types owned(dtl::any(100));
  ASSERT_EQ(owned.GetCommandCount(), 14u);
  EXPECT_STREQ(owned.GetCommand(0).first.c_str(), "Eq");
  EXPECT_STREQ(owned.GetCommand(13).first.c_str(), "Set");
  auto run = [&](const char* text) {
    Types::TProgram program;
    if (!owned.CompileProgram(Doc(text).Root(), dtl::any_ptr(&mTable), program)) return -99;
    int result = -1;
    Types::Execute(program, dtl::any_ptr(&mTable), dtl::any_ptr(&result));
    program.free_mem();
    return result;
  };

  owned.AddCommand("Twice", &BuildTwice);
  EXPECT_EQ(owned.GetCommandCount(), 15u);
  EXPECT_EQ(run("( Return ( twice ( Twice ( Get Level ) ) ) )"), -8);
  owned.AddCommand("TWICE", &BuildPlusOwner);  // replaced, not added
  EXPECT_EQ(owned.GetCommandCount(), 15u);
  EXPECT_EQ(run("( Return ( Twice +5 ) )"), 105);
  // A base command replaced by the owner: the program builds and no longer returns.
  owned.AddCommand("Return", &BuildTwice);
  EXPECT_EQ(run("( Return +0 )"), -1);
  EXPECT_EQ(run("( Return ( Eq 1 1 ) )"), -99);
  owned.RemoveCommand("Eq");
  EXPECT_EQ(owned.FindCommand("Eq"), nullptr);
  EXPECT_STREQ(owned.GetCommand(0).first.c_str(), "Twice");  // the last entry took its place
  EXPECT_EQ(owned.GetCommandCount(), 14u);
  owned.RemoveCommand("Eq");
  EXPECT_EQ(owned.GetCommandCount(), 14u);
  // Other instances keep their own tables.
  EXPECT_EQ(mTypes.FindCommand("Twice"), nullptr);
  EXPECT_NE(mTypes.FindCommand("eq"), nullptr);
}

TEST_F(CommandLanguage, DeepAndLargeProgramsBuildLoopsDoNot) {
  // Nesting as deep as a resource text allows still builds and runs.
  std::string nots = "( Eq 1 1 )";
  for (int i = 0; i < 500; ++i) nots = "( Not " + nots + " )";
  EXPECT_EQ(RunInt("( If " + nots + " ( Return +1 ) Else ( Return +2 ) )"), 1);
  // Many statements.
  std::string wide = "[";
  for (int i = 0; i < 30000; ++i) wide += " ( Set Level +1 )";
  wide += " ( Return ( Get Level ) ) ]";
  EXPECT_EQ(RunInt(wide), 1);

  // A reference to a statement elsewhere is followed.
  EXPECT_EQ(RunInt("[ [ ( Set Level +3 ) ] >[ 0 ] >[ 0 0 ] ( Return ( Get Level ) ) ]"), 3);

  // Each block runs the one before it twice: the program doubles with every level. A few levels
  // build; twenty would be a million nodes and are refused.
  auto doubling = [](int levels) {
    std::string text = "[ [ ( Set Level ( Get Level ) ) ]";
    for (int i = 1; i <= levels; ++i)
      text += " [ >[ " + std::to_string(i - 1) + " ] >[ " + std::to_string(i - 1) + " ] ]";
    return text + " ]";
  };
  EXPECT_TRUE(Builds(doubling(8)));
  EXPECT_FALSE(Builds(doubling(20)));
}

// A loaded resource (a binary file can hold one) whose references lead back into the program would
// unfold without end: refused, neither followed forever nor unfolded exponentially.
TEST_F(CommandLanguage, ReferenceLoopsAreRefused) {
  const u32 ref = u32(res::TYPE_REF) << 27, array = u32(res::TYPE_ARRAY) << 27;
  const struct {
    const char* what;
    std::vector<res::CResData> cells;
  } loops[] = {
      {"one element back to the block", {{array | 1, 1}, {ref, u32(-1)}}},
      {"two elements back to the block", {{array | 2, 1}, {ref, u32(-1)}, {ref, u32(-2)}}},
  };
  for (const auto& loop : loops) {
    SCOPED_TRACE(loop.what);
    const u32 n = u32(loop.cells.size());
    u8* block = static_cast<u8*>(qot::mem::Alloc(res::CRes::BlockBytes(n, 0, 0, 0, 0), 0, nullptr));
    ASSERT_NE(block, nullptr);
    std::memcpy(block, loop.cells.data(), n * sizeof(res::CResData));
    res::CRes res;
    res.AdoptBlock(block, n, 0, 0, 0, 0);
    res.SetContext(cfg::CreateObject<res::CResContext>(0));
    ASSERT_TRUE(resLock(&res).IsValid());
    Types::TProgram program;
    EXPECT_FALSE(mTypes.CompileProgram(resLock(&res), dtl::any_ptr(&mTable), program));
    EXPECT_TRUE(program.empty());
  }
}

// The running program's corners: entries reached through a pointer, a table changed after the
// program was compiled, a program run from inside another, a run without a result.
Types::TProgram* gInner = nullptr;
CPropTable* gInnerTable = nullptr;
int gInnerResult = 0;
Types::TWord RunInner() {
  Types::Execute(*gInner, dtl::any_ptr(gInnerTable), dtl::any_ptr(&gInnerResult));
  return 0;
}
bool BuildInner(const resLock& fn, qot::CBuildCommand& node) {
  if (fn.GetSize() != 0) return false;
  node.SetResult(&RunInner, dtl::TypeId<void>::Get());
  return true;
}

TEST_F(CommandLanguage, ByReferenceEntriesAreReadAndWrittenThroughTheirPointer) {
  int linked = 4;
  mTable.AddByRef<int>("Linked", &linked);
  EXPECT_EQ(RunInt("( Return ( Get Linked ) )"), 4);
  EXPECT_EQ(RunInt("[ ( Set Linked +9 ) ( Return ( Get Linked ) ) ]"), 9);
  EXPECT_EQ(linked, 9);
  // The slot still points at the variable.
  linked = 11;
  EXPECT_EQ(RunInt("( Return ( Get Linked ) )"), 11);
}

TEST_F(CommandLanguage, EntriesGoneSinceCompilingReadZeroAndWriteNothing) {
  Types::TProgram get, set;
  ASSERT_TRUE(Compile("( Return ( Get Level ) )", get));
  ASSERT_TRUE(Compile("[ ( Set Scale 2.5 ) ( Set Level +7 ) ]", set));
  mTable.Erase(1, mTable.Size());  // only "Count" is left
  int level = -1;
  Types::Execute(get, dtl::any_ptr(&mTable), dtl::any_ptr(&level));
  EXPECT_EQ(level, 0);
  Types::Execute(set, dtl::any_ptr(&mTable), dtl::any_ptr());
  EXPECT_EQ(mTable.Size(), 1u);
  EXPECT_FALSE(mTable.IsModified(0));

  // A smaller table in its place: its storage ends long before the entries the program names.
  mTable = CPropTable();
  mTable.Add<unsigned int>("Count", 3u);
  level = -1;
  Types::Execute(get, dtl::any_ptr(&mTable), dtl::any_ptr(&level));
  EXPECT_EQ(level, 0);
  Types::Execute(set, dtl::any_ptr(&mTable), dtl::any_ptr());
  EXPECT_EQ(*mTable.FindValue<unsigned int>("Count"), 3u);
  get.free_mem();
  set.free_mem();
}

TEST_F(CommandLanguage, AProgramRunFromInsideAnotherLeavesItRunning) {
  Types::TProgram inner;
  ASSERT_TRUE(Compile("[ ( Set Count 8 ) ( Return +5 ) ]", inner));
  gInner = &inner;
  gInnerTable = &mTable;
  gInnerResult = 0;
  mTypes.AddCommand("Inner", &BuildInner);
  // The inner Return must neither end the outer block nor take its result.
  EXPECT_EQ(RunInt("[ ( Inner ) ( Set Level +3 ) ( Return ( Get Level ) ) ]"), 3);
  EXPECT_EQ(gInnerResult, 5);
  EXPECT_EQ(*mTable.FindValue<unsigned int>("Count"), 8u);
  EXPECT_EQ(RunInt("( Switch ( Get Count ) 8 [ ( Inner ) ( Return +1 ) ] ( Return +2 ) )"), 1);
  inner.free_mem();
}

TEST_F(CommandLanguage, AReturnWithoutAResultStoresNothingAndStillEndsTheBlocks) {
  Types::TProgram program;
  ASSERT_TRUE(Compile("[ [ ( Return +1 ) ] ( Set Level +7 ) ]", program));
  Types::Execute(program, dtl::any_ptr(&mTable), dtl::any_ptr());
  EXPECT_EQ(*mTable.FindValue<int>("Level"), -2);
  program.free_mem();
}

// A byte array is an array cell too, but its elements are bytes, not statements.
TEST_F(CommandLanguage, ByteArraysAreNotBlocks) {
  const u8 bytes[4] = {1, 2, 3, 4};
  for (const u32 count : {0u, 4u}) {
    SCOPED_TRACE(count);
    for (const bool inBlock : {false, true}) {
      res::EditRes edit;
      ASSERT_TRUE(edittest::Parse("[ ( Return +1 ) ]", edit));
      res::CEditResRef root = edit.GetRoot();
      const res::BinArray blob(bytes, 1, count);
      if (inBlock) ASSERT_TRUE(root.Add(blob).ok);
      else ASSERT_TRUE(root.SetVal(blob));
      res::CRes res;
      ASSERT_TRUE(res::EditRes::ToRes(edit, res));
      Types::TProgram program;
      EXPECT_FALSE(mTypes.CompileProgram(resLock(&res), dtl::any_ptr(&mTable), program)) << inBlock;
      EXPECT_TRUE(program.empty());
    }
  }
}

}  // namespace
