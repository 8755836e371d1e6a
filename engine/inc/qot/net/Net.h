#pragma once
// Engine networking's core: start and stop, time-out tasks, network ids, the temporary buffers in
// which outgoing messages are serialised, and host-name utilities.
#include "qot/dtl/delegate.h"
#include "qot/dtl/vector.h"
#include "qot/net/qotNetInt64.h"
#include "qot/strings/HashString.h"
#include "qot/tasks/CTask.h"
#include "qot/types.h"

namespace qoz {
class qotNetMsgDesc;
class qotNetData;
}  // namespace qoz

namespace qoz::qot {

// Starts the platform network layer and creates the time-out table, the temporary buffers, the
// type catalogue (CUtilTypes::Create) and the socket manager. 1, or the platform layer's failing
// result. NetShutdown destroys them, the catalogue included.
int NetInit();
void NetShutdown();
bool IsNetStarted();

// Listening sockets bind to every address (LAN games need it) unless a program that serves only
// this machine asks for the loopback address.
void SetNetListenLoopback(bool loopback);
bool IsNetListenLoopback();

// A duration measured on the engine clock that also asks for a number of checks before it counts
// as expired, so a stalled frame rate cannot expire it early.
struct TTimeOut {
  u64 mStart = 0;
  u8 mFrozen = 0;
  s32 mDuration = 0;
  s32 mChecks = 0;
  s32 mMinChecks = 0;

  void Start(s32 durationMs, s32 minChecks);
  void Restart();
  // Counts one check.
  bool HasExpired();
  // The same against a clock reading taken once for many time-outs.
  bool HasExpiredAt(u64 nowMs);
  u64 GetElapsed() const;
};

using TTimeOutCallback = dtl::delegate<void(qotNetInt64)>;

constexpr int MAX_TIMEOUT_TASKS = 10;
// A time-out fires only after this many earlier runs of its task, whatever its duration.
constexpr int kTimeOutMinRuns = 121;

// The id of the new time-out, or the invalid id when all slots are taken.
qotNetInt64 AddTimeOutTask(const TTimeOutCallback& callback, s32 ms);
// Unknown and invalid ids are ignored.
void RemoveTimeOutTask(const qotNetInt64& id);

// Unique within the run; never the invalid id.
qotNetInt64 GenerateNetId();

// A buffer lent from a pool of four (51,200 bytes each, grown on demand) for serialising one
// outgoing message.
class CTempBuffer {
 public:
  static constexpr s32 kPoolSize = 4;
  static constexpr s32 kInitialSize = 0xC800;

  struct TInfoBuffer {
    u8* mBytes = nullptr;
    s32 mSize = 0;
    u8 mInUse = 0;
  };

  CTempBuffer() = default;
  // Serialises one message frame into a lent buffer: mSize is 8 + the payload's size, or the
  // bytes are null and mSize is -1 when no buffer is free or the message cannot be written.
  CTempBuffer(const qotNetMsgDesc& desc, const qotNetData& payload, u32 flags, bool copy);
  ~CTempBuffer() { ReleaseBuffer(); }
  CTempBuffer(const CTempBuffer&) = delete;
  CTempBuffer& operator=(const CTempBuffer&) = delete;

  // Lends a pool buffer of at least n bytes to this holder (giving back what it held); null when
  // all four are lent or the memory is not there.
  u8* GetBuffer(s32 n);
  void ReleaseBuffer();

  u8* GetBytes() const { return mBytes; }

  // Frees the pool; buffers still lent stay with their holders' pool entries until then.
  static void DestroyPool();
  static s32 GetPoolBufferSize(s32 index);

  u8* mBytes = nullptr;
  s32 mSize = 0;
};

// Every byte as "%XX". False, with the bytes encoded so far, when the output does not fit.
bool UrlEncode(char* out, s32 capacity, const char* text);
bool GetHostName(char* out, s32 capacity);

using THostList = dtl::vector<HashString<CHStrMgrNS>>;
constexpr u32 kMaxHostListText = 2048;
// Splits a ';'-separated list. A text of 2,048 characters or more is refused: the list is left
// empty and the answer is false.
bool SplitHostList(THostList& list, const char* text);
// Puts hosts on the machine's own networks first; true when one of them is a local address.
bool SortHostsByLocalNet(THostList& list);

}  // namespace qoz::qot

namespace qoz {

// One time-out slot.
struct TTimeOutTaskState {
  qotNetInt64 mId;
  u64 mStart = 0;
  u8 mFrozen = 0;
  s32 mDuration = 0;
  s32 mChecks = 0;
  qot::TTimeOutCallback mCallback;
  u8 mRemoved = 0;
  // The task that runs the slot, so shutdown can stop it before the slot goes.
  qotTask mTask;
};

class CTimeOutTask {
 public:
  static int Update(int run, qotTask task, dtl::any_ptr& parameter);
};

}  // namespace qoz
