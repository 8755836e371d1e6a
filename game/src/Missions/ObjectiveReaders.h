#pragma once
// What the objective and mission readers share: bounded tag and name lists, finite numbers, names
// compared without regard to case, and the shop items of tagged weapons and body parts.
#include "Missions/ObjectiveConditionInfos.h"
#include "res/resLock.h"

namespace qoz::game {

// Case-insensitive equality; false when either is null.
bool NameIs(const char* text, const char* name);
// The index of the name in the table without regard to case; -1 for another name or null.
template <u32 N>
s32 IndexOfName(const char* const (&table)[N], const char* name) {
  for (u32 i = 0; i < N; ++i)
    if (NameIs(name, table[i])) return s32(i);
  return -1;
}
// A string or id cell's text; null for any other cell.
const char* ReadName(const resLock& node);
// The key of pair i of a dictionary as text; "" for a key that is no text.
const char* DictKeyName(const resLock& dictionary, u32 index);

// One id or an array of ids appended in order (cells that give no id are skipped). True for an empty
// lock; false, with nothing appended, for a list longer than kMaxObjectiveTags.
bool ReadTagVector(const resLock& node, TObjectiveTagVector* out);
// The tag list's loader on a present key; false for a list longer than kMaxObjectiveTags.
bool ReadTagList(const resLock& node, CTagList* out);
// A number; the default for an empty lock or another cell. False for a value that is no finite number.
bool ReadFiniteFloat(const resLock& node, float def, float* out);
// False when the node is, or (a dictionary or an array) directly holds, a number that is not finite:
// counts and rewards read from such a number would otherwise saturate.
bool HoldsOnlyFiniteNumbers(const resLock& node);

// Appends, once each, the shop items bound to the weapon and body-part descriptions that carry one
// of the tags.
void AppendTaggedShopItems(const TObjectiveTagVector& tags, CObjectiveConditionInfo::TItemIds* out);
// Appends the id unless out already holds it.
void AppendUnique(CObjectiveConditionInfo::TItemIds* out, u32 id);

}  // namespace qoz::game
