#pragma once
// How actions are built in place: every action of the game lives in one pool, "Actions Pool", whose
// items hold the manager's list node followed by the action object. A type's builder is made by
// BuildAction<T>, which checks at compile time that the type fits the room an item leaves it.
#include <new>

#include "Actions/ActionNames.h"
#include "qot/dtl/rawPool.h"

namespace qoz::game {

class CAction;

// The list node at the front of every pool item.
struct TActionNode {
  TActionNode* mNext;
  TActionNode* mPrev;
  CAction* mAction;
};

// Items of 200 bytes on 32-bit targets left 188 bytes after a 12-byte node. With 64-bit pointers the
// node takes 24 bytes and an action's words may each have doubled, so the room is 2 x 188.
constexpr u32 kActionRoom = 2 * 188;
constexpr u32 kActionItemBytes = sizeof(TActionNode) + kActionRoom;
constexpr u32 kActionChunkBytes = 16384;
static_assert(sizeof(TActionNode) == 3 * sizeof(void*), "the node is three pointers");
static_assert(kActionItemBytes % alignof(void*) == 0, "every item keeps the node and action aligned");

using TActionBuilder = CAction* (*)(void* place);
class CActionInfo;
// A type with keys of its own makes its own description class; null for the base description.
using TActionInfoMaker = CActionInfo* (*)();

template <class T>
CAction* BuildAction(void* place) {
  static_assert(sizeof(T) <= kActionRoom, "an action type must fit the room of an Actions Pool item");
  static_assert(alignof(T) <= alignof(void*), "an action starts pointer-aligned after the list node");
  return ::new (place) T();
}

// The builder of a type, null for a type without one or out of range.
TActionBuilder GetActionBuilder(s32 type);
// Installs a type's builder and answers the one it replaces (null out of range).
TActionBuilder SetActionBuilder(s32 type, TActionBuilder builder);
// The description maker of a type; null for a type read through the base keys only.
TActionInfoMaker GetActionInfoMaker(s32 type);
// Installs a type's description maker (null: the base keys only) and answers the one it replaces.
TActionInfoMaker SetActionInfoMaker(s32 type, TActionInfoMaker maker);
// Says once per type, naming it, that the type has no builder.
void ReportActionTypeNotAvailable(s32 type);

// Set up on first use; ReleaseActionsPool frees its chunks once no action lives in it.
dtl::rawPool& ActionsPool();
bool InitActionsPool();
void ReleaseActionsPool();

}  // namespace qoz::game
