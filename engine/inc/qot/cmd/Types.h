#pragma once
// qoz::qot::Types: the engine's small typed command language. A program is one cell of a loaded
// resource: a function cell is a command call whose elements are its arguments, an array of cells is
// a block of statements run in order, and numbers, strings, ids and file ids are literals. It is
// compiled once into threaded code (TProgram) and run any number of times against a context.
//
// A Types instance is the table of commands (name -> builder) an owner compiles with; it starts with
// the base commands and the owner may add, replace or remove its own. The run functions of Get, Set,
// Return and the comparisons for each value type are registered once for the process (RegisterAll,
// when the runtime starts) and found by value type at build time.
//
// Running lives in the runtime; compiling reads resource cells and is built by the resource module, so
// code that constructs a Types or compiles links qoz_res.
//
// Threaded code: for each node in pre-order, its run function, its constant's index when it has one,
// one word per child holding the code offset of the child's function word, then the children. A run
// function takes nothing and answers one word: unsigned and int values as the value, bool as 0 or 1,
// float, id (HashString) and file-id values as the address of the value. It reads its operand words
// through the run state (Operands), and only then runs children (RunChild), since running a child
// moves the operands.
#include <cstdint>

#include "qot/dtl/any.h"
#include "qot/dtl/pair.h"
#include "qot/dtl/sorted_vector.h"
#include "qot/dtl/typed_buffer.h"
#include "qot/dtl/vector.h"
#include "qot/strings/HashString.h"

namespace qoz {
class resLock;
}

namespace qoz::qot {

class CBuildCommand;

class Types {
 public:
  // The kinds of the registered run functions, one table each.
  enum ECommands : u32 { Get = 0, Set, Return, Eq, NEq, GEq, LEq, Gt, Lt, kCommandKinds };

  // A code word is pointer-sized: it holds a run function, a constant index or a child offset.
  using TWord = uintptr_t;
  using TRunFn = TWord (*)();
  using TBuilder = bool (*)(const resLock& cell, CBuildCommand& node);
  using TCommand = dtl::pair<HashString<CHStrMgrNS>, TBuilder>;

  // Programs nest at most this deep (a resource holds cells no deeper) and have at most this many
  // nodes: a resource whose references lead back into the program would otherwise unfold forever.
  static constexpr u32 kMaxDepth = 512;
  static constexpr u32 kMaxNodes = 65536;

  struct TProgram {
    dtl::vector<TWord> code;
    dtl::typed_buffer data;  // the constants of every node

    bool empty() const { return code.empty(); }
    void free_mem() {
      code.free_mem();
      data.free_mem();
    }
  };

  // What the running program and its run functions share; one for the process.
  struct TRunState {
    const TWord* operands = nullptr;  // the words after the running instruction's function word
    const TWord* code = nullptr;      // word 0 of the running program
    const dtl::typed_buffer* data = nullptr;
    dtl::any_ptr context;
    dtl::any_ptr result;  // where Return stores the program's value
    u8 returned = 0;      // set by Return: enclosing blocks stop
    // The data's storage, read once per run.
    const u8* bytes = nullptr;
    const dtl::typed_buffer::element* constants = nullptr;
  };
  static TRunState sRun;

  // The owner data is copied; every node can reach it. Registers the base commands "Eq", "NEq",
  // "GEq", "LEq", "Gt", "Lt", "If", "Switch", "And", "Or", "Not", "Return", "Get", "Set".
  explicit Types(const dtl::any& ownerData = dtl::any());
  ~Types();
  Types(const Types&) = delete;
  Types& operator=(const Types&) = delete;

  // A name already present takes the new builder.
  void AddCommand(const HashString<CHStrMgrNS>& name, TBuilder builder);
  // Erases the first entry of the name (the last entry moves into its place).
  void RemoveCommand(const HashString<CHStrMgrNS>& name);
  TBuilder FindCommand(const HashString<CHStrMgrNS>& name) const;
  u32 GetCommandCount() const { return mCommands.size(); }
  const TCommand& GetCommand(u32 i) const { return mCommands[i]; }
  const dtl::any& GetOwnerData() const { return mOwnerData; }

  // Compiles the cell against a context of the given type into out, which must be empty. False, with
  // out untouched, on any build error: unknown command, wrong argument count, cell or value type, a
  // value type without the run function needed, a property not found, a program too deep or too big.
  bool CompileProgram(const resLock& cell, const dtl::any_ptr& context, TProgram& out);

  // Runs a program; an empty one does nothing. The context and result must point at objects of the
  // types the program was compiled for (nothing is checked); when no Return runs the result keeps what
  // it held. A run function may run another program: the running one's state is put back afterwards.
  static void Execute(const TProgram& program, const dtl::any_ptr& context, const dtl::any_ptr& result);

  // The registered run function of a kind for a value type (a TypeId value); null when absent.
  static TRunFn GetFn(ECommands kind, u32 typeId);
  static TRunFn GetFn(ECommands kind, const dtl::TTypeIdInfo* type) { return GetFn(kind, dtl::TypeIdValue(type)); }
  // Adds the nine run functions of unsigned int, int or float.
  template <class T>
  static void RegisterType();
  // The three number types, then the six of HashString (Get, Set, Return, Eq, NEq, Lt).
  static void RegisterAll();
  // Empties all nine tables and frees their storage.
  static void UnregisterAll();

  // ---- for run functions ----
  static const TWord* Operands() { return sRun.operands; }
  // Runs the child whose function word is at this code offset; answers its word.
  static TWord RunChild(TWord offset) {
    const TWord* at = sRun.code + offset;
    sRun.operands = at + 1;
    return reinterpret_cast<TRunFn>(at[0])();
  }
  // The constant of this index in the running program.
  static const void* Constant(TWord index) { return sRun.bytes + sRun.constants[index].offset; }
  template <class T>
  static TWord FnWord(T fn) {
    return reinterpret_cast<TWord>(fn);
  }

  // The run functions of a value type, registered under its TypeId.
  template <class T>
  struct Run {
    static TWord Get();
    static TWord Set();
    static TWord Return();
    static TWord Eq();
    static TWord NEq();
    static TWord GEq();
    static TWord LEq();
    static TWord Gt();
    static TWord Lt();
  };

  // The base commands' own run functions, for the builders.
  struct BaseRuns {
    static TWord Block();          // constant: element count; one child per statement
    static TWord LiteralValue();   // constant: a 4-byte value answered as the value
    static TWord LiteralAddress(); // constant answered by address
    static TWord If();             // [0] condition, [1] then
    static TWord IfElse();         // [0] condition, [1] then, [2] else
    static TWord And();
    static TWord Or();
    static TWord Not();
    // constant: the keys; [0] selector, then one statement per key, then the default when present.
    template <bool Ids, bool Default>
    static TWord Switch();
  };

 private:
  static void AddFn(ECommands kind, u32 typeId, TRunFn fn);

  dtl::vector<TCommand> mCommands;
  dtl::any mOwnerData;
};

// One node of a program being compiled. Builders fill it: children for the arguments (GetChild, then
// Compile), a constant (GetResultStorage), then the run function and result type (SetResult).
class CBuildCommand {
 public:
  CBuildCommand(Types* owner, const dtl::any_ptr& context);
  ~CBuildCommand();
  CBuildCommand(const CBuildCommand&) = delete;
  CBuildCommand& operator=(const CBuildCommand&) = delete;

  // The child at index i, made on first request (the children grow with empty places up to i); it
  // shares this node's owner and context. Null when the program would grow past Types::kMaxNodes or
  // memory runs out.
  CBuildCommand* GetChild(u32 i);
  // Builds the node from a cell: an array of cells is a block, a function cell calls its command's
  // builder, anything else is a literal. False for a null node, an invalid cell, an unknown command, a
  // node deeper than Types::kMaxDepth, or whatever the builder refuses.
  static bool Compile(CBuildCommand* node, const resLock& cell);
  void SetResult(Types::TRunFn function, const dtl::TTypeIdInfo* resultType);
  dtl::any& GetResultStorage() { return mConstant; }
  const dtl::any& GetConstant() const { return mConstant; }
  const dtl::TTypeIdInfo* GetResultType() const { return mResultType; }
  u32 GetResultTypeId() const { return dtl::TypeIdValue(mResultType); }
  u32 GetChildCount() const { return mChildren.size(); }
  CBuildCommand* GetChildAt(u32 i) const { return i < mChildren.size() ? mChildren[i] : nullptr; }
  Types::TRunFn GetFunction() const { return mFunction; }
  const dtl::any_ptr& GetContext() const { return mContext; }
  const dtl::any& GetOwnerData() const { return mOwner->GetOwnerData(); }
  Types* GetOwner() const { return mOwner; }
  u32 GetDepth() const { return mDepth; }

  // Appends the node's instructions; false when storage could not grow or a node has no function.
  static bool Emit(const CBuildCommand& node, dtl::vector<Types::TWord>& code, dtl::typed_buffer& data);
  // Code words and constant bytes the subtree emits.
  void Measure(u32& words, u64& bytes, u32& constants) const;

 private:
  Types* mOwner;
  dtl::any_ptr mContext;
  Types::TRunFn mFunction = nullptr;
  dtl::any mConstant;
  dtl::vector<CBuildCommand*> mChildren;
  const dtl::TTypeIdInfo* mResultType;
  CBuildCommand* mRoot;  // holds the node count of the whole program
  u32 mDepth = 0;
  u32 mNodes = 1;        // on the root: nodes of the program
};

}  // namespace qoz::qot
