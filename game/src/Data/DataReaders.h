#pragma once
// Typed readers shared by the game's data loaders, GUI providers, metrics and profile code: resource
// cells and property-table entries read with a caller's default, a 64-bit pair codec for resource
// documents, a loader that falls back to a file's backup, and the date and duration texts.
//
// Besides, this unit gives property tables the value type `const char*`: a plain pointer whose text
// is not owned or copied (null by default), printed as the generic "not specialized" text.
#include "numeric/GVec.h"
#include "qot/dtl/pair.h"
#include "qot/ptable/CPropTable.h"
#include "qot/strings/HashString.h"
#include "qot/types.h"
#include "res/resFileId.h"
#include "res/resLock.h"

namespace qoz {
class CGameStates;
}
namespace qoz::res {
class CEditResRef;
class CRes;
}  // namespace qoz::res

namespace qoz::game {

using THashName = qot::HashStringNS;

// ---- resource cells ----
// An empty lock always gives the default.
const char* ResReadString(const resLock& lock, const char* def);
// Any cell of a non-empty lock reads through AsId with the empty id as its default.
THashName ResReadHashString(const resLock& lock, const THashName& def);
float ResReadFloat(const resLock& lock, float def);
// Float cells go toward zero, saturated at the type's range (NaN reads 0).
u32 ResReadUInt(const resLock& lock, u32 def);
s32 ResReadInt(const resLock& lock, s32 def);
bool ResReadBool(const resLock& lock, bool def);
resFileId ResReadFileId(const resLock& lock, const resFileId& def);
GVec2<float> ResReadVec2(const resLock& lock, const GVec2<float>& def);
GVec3<float> ResReadVec3(const resLock& lock, const GVec3<float>& def);
GVec4<float> ResReadVec4(const resLock& lock, const GVec4<float>& def);
// Components stored as 0..255; the default and the answer are 0..1.
GVec4<float> ResReadColor(const resLock& lock, const GVec4<float>& def);

using TFloatRange = dtl::pair<float, float>;
// An array gives its first two elements, any other cell the first only; always 1.
int ResReadRange(TFloatRange* out, const resLock& lock, float defFirst, float defSecond);

// A 64-bit value kept as its two 32-bit words: first the low word, second the high one. Stored in
// documents as the array [second, first].
using TUIntPair = dtl::pair<u32, u32>;
bool ResWriteUIntPair(const TUIntPair& pair, const THashName& key, res::CEditResRef& dictionary);
// 0, with the pair untouched, unless the cell is an array of exactly two elements.
int ResReadUIntPair(const resLock& lock, TUIntPair* out);

// Loads the file through the application's engine (the resource manager when there is no
// application) and locks its root; the lock is empty (and the answer false) when it cannot be loaded.
bool OpenResLock(resLock& out, const resFileId& file);

// The running application's game-states service; null without an application or service.
CGameStates* GetGameStatesService();

// ---- the profile save store ----
// What the GUI's game-data manager does for its save store: read one of its files into a resource.
// Until a manager is installed, LoadDataWithBackup has nothing to read from and answers false.
class IGameDataFileLoader {
 public:
  virtual ~IGameDataFileLoader() = default;
  virtual bool LoadFile(const resFileId& file, u32 flags, res::CRes& out) = 0;
};
void SetGameDataFileLoader(IGameDataFileLoader* loader);
IGameDataFileLoader* GetGameDataFileLoader();

// The file, else (out cleared first) the same file with the extension "bak".
bool LoadDataWithBackup(const resFileId& file, u32 flags, res::CRes* out);

// ---- property tables ----
// The first entry of the name whatever its type; entries of other types than those accepted give the
// default, as does a missing name.
bool GetPropBool(const THashName& key, const CPropTable& table, bool def);
float GetPropFloat(const THashName& key, const CPropTable& table, float def);
u32 GetPropUInt(const THashName& key, const CPropTable& table, u32 def);
const char* GetPropString(const THashName& key, const CPropTable& table, const char* def);
THashName GetPropHashString(const THashName& key, const CPropTable& table, const THashName& def);
resFileId GetPropFileId(const THashName& key, const CPropTable& table, const resFileId& def);

// ---- texts and time ----
// 'Y' the year, 'M' the month and 'D' the day (two digits), every other character as itself. The text
// ends at the first piece that does not fit; nothing is written for a capacity of 0.
void FormatDate(const char* pattern, int year, int month, int day, char* out, u32 capacity);
// The format (from data) receives days, hours, minutes and seconds as unsigned numbers. Only "%%" and
// at most four integer conversions (flags, a width and a precision of at most two digits each) are
// accepted; any other format writes the empty text.
void FormatDuration(const char* format, u32 seconds, char* out, u32 size);
// Seconds since 1970-01-01 00:00:00 UTC, kept in 64 bits.
s64 GetUnixTimeNow();

// Saturating conversions for float values taken to integers: NaN gives 0.
s32 ClampFloatToInt(float value);
u32 ClampFloatToUInt(float value);

}  // namespace qoz::game
