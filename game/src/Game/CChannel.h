#pragma once
// A named switchboard of typed messages. Objects register one handler per message type; a sender
// delivers a message at once to every handler of its type (SendMessage) or queues a copy that a
// later flush of the channel registry delivers (DelayMessage). A channel linked to another carries
// clones of the other's handlers, so sending on it also reaches them.
//
// Messages are plain records named TMsg...: a delayed one is kept as bytes and moved as bytes, so a
// record must not point into itself (hashed strings and plain pointers are fine, weak references
// are not). Handlers hold weak references to their owners, which derive from CWeakRefTarget.
#include <new>
#include <type_traits>

#include "Game/WeakPtr.h"
#include "qot/dtl/TypeId.h"
#include "qot/dtl/vector.h"

namespace qoz::game {

class CChannel : public CWeakRefTarget {
 public:
  // Delayed records carry the slot, the payload size and the delay in one 32-bit header.
  static constexpr u32 kMaxSlots = 1024;
  static constexpr u32 kMaxPayload = 1023;
  static constexpr u32 kMaxDelay = 0xFFE;
  static constexpr u32 kDropDelay = 0xFFF;  // discarded by the next flush without delivery
  static constexpr u32 kAllSlots = 0xFFFFFFFFu;
  static constexpr u32 kNameSize = 32;
  static constexpr u32 kSecondNameSize = 31;

  using TDestroyFn = void (*)(void*);

  static constexpr u32 PackHeader(u32 slot, u32 size, u32 delay) {
    return (slot & 0x3FF) | ((size & 0x3FF) << 10) | (delay << 20);
  }

  // Message slots, handed out in order of first use and kept across restarts.
  struct TGlobalInfo {
    struct TEntry {
      const dtl::TTypeIdInfo* mToken;
      u32 mSlot;
    };
    dtl::vector<TEntry> mEntries;  // sorted by token address
    u32 mNext = 0;
    // By slot: how a delayed record of that type is destroyed once delivered or discarded.
    dtl::vector<TDestroyFn> mDestroy;
  };

  class CMessageQueue {
   public:
    CMessageQueue() { mBytes.reserve(256); }
    dtl::vector<u8> mBytes;  // delayed records back to back
    u32 mRead = 0;           // positions of a flush in progress
    u32 mWrite = 0;
  };

  class CCallback {
   public:
    CCallback(CChannel* source, CChannel* holder, CWeakRefTarget* owner) : mSource(source), mHolder(holder), mOwner(owner) {}
    virtual ~CCallback() = default;
    // Nothing when the owner has died. Touches nothing of this object once the handler runs, so a
    // handler may remove itself.
    virtual void Invoke(const void* payload) = 0;
    // Null when the pool has no room.
    virtual CCallback* Clone(CChannel* source, CChannel* holder) const = 0;
    // A handler whose owner has died matches null.
    virtual bool Matches(const CWeakRefTarget* object) const { return mOwner.Get() == object; }

    WeakPtr<CChannel> mSource;  // where the handler was registered
    WeakPtr<CChannel> mHolder;  // whose list holds this object
    WeakPtr<CWeakRefTarget> mOwner;
  };

  class CCallbackRegistry {
   public:
    using TList = dtl::vector<CCallback*>;

    explicit CCallbackRegistry(CChannel* owner) : mOwner(owner) {}
    ~CCallbackRegistry();
    CCallbackRegistry(const CCallbackRegistry&) = delete;
    CCallbackRegistry& operator=(const CCallbackRegistry&) = delete;

    // Takes ownership of the handler and forwards clones of it to the mirrors.
    void AddCallback(u32 slot, CCallback* callback);
    // mode 0 goes down the mirrors, 1 up the sources, 2 both ways; answers the handlers removed.
    int RemoveCallbacks(u32 slot, const CWeakRefTarget* owner, int mode);
    // Dispatch for callers that need not know whether the registry survived.
    void Send(u32 slot, const void* payload) { Dispatch(slot, payload); }
    // Calls the slot's handlers; false when this registry was destroyed by one of them.
    bool Dispatch(u32 slot, const void* payload);
    void PurgeDead();
    TList* GetList(u32 slot) const { return slot < mLists.size() ? mLists[slot] : nullptr; }

    dtl::vector<TList*> mLists;     // by slot, null for a slot that never had a handler
    dtl::vector<u32> mUsedSlots;    // slots that received handlers
    dtl::vector<WeakPtr<CChannel>> mSources;  // channels whose handlers this one carries
    dtl::vector<WeakPtr<CChannel>> mMirrors;  // channels that carry this one's handlers
    CChannel* mOwner;

   private:
    // A send in progress over one list, so that erasing a handler keeps its place.
    struct TActiveSend {
      TActiveSend* mNext;
      TList* mList;
      u32 mNextIndex;
      bool mAlive;
    };
    int RemoveFromList(TList* list, const CWeakRefTarget* owner);
    void Erase(TList* list, u32 index);
    TActiveSend* mActive = nullptr;
  };

  explicit CChannel(const char* name = nullptr, const char* secondName = nullptr);
  ~CChannel();
  CChannel(const CChannel&) = delete;
  CChannel& operator=(const CChannel&) = delete;

  // A name of 32 characters or more leaves the previous one in place.
  void SetName(const char* name);
  const char* GetName() const { return mName; }
  const char* GetSecondName() const { return mSecondName; }

  // While held, flushes leave the delayed messages alone: neither counted down nor delivered.
  void SetHold(bool hold) { mHold = hold; }
  bool IsHeld() const { return mHold; }

  static u32 GetMessageSlot(const dtl::TTypeIdInfo* token);
  static TDestroyFn GetDelayedDestroy(u32 slot);
  static void SetDelayedDestroy(u32 slot, TDestroyFn destroy);
  // Frees the slot table; only the application's final end calls it.
  static void FreeGlobalInfo();

  template <class T>
  void SendMessage(const T& message) {
    static const u32 gSlot = GetMessageSlot(dtl::TypeId<T>::Get());
    // Inline down to the handlers' own calls: a send is as cheap as the list walk it needs.
    if (mCallbacks) mCallbacks->Send(gSlot, &message);
  }

  // Delivered by the (delay + 1)-th flush; kDropDelay discards it at the next one. False (with an
  // assertion report) for a delay above kDropDelay or a type past the 1024th.
  template <class T>
  bool DelayMessage(const T& message, u32 delay) {
    static_assert(sizeof(T) <= kMaxPayload, "a delayed message carries at most 1023 bytes");
    static const u32 gSlot = RegisterDelayedType<T>();
    void* payload = AllocDelayedMessage(gSlot, sizeof(T), delay);
    if (!payload) return false;
    if constexpr (std::is_trivially_copyable_v<T>) {
      __builtin_memcpy(payload, &message, sizeof(T));
    } else {
      // The queue is packed, so the copy is built aligned and its bytes move in.
      alignas(T) unsigned char copy[sizeof(T)];
      ::new (static_cast<void*>(copy)) T(message);
      __builtin_memcpy(payload, copy, sizeof(T));
    }
    return true;
  }

  template <class TMsg, class M, class C>
  bool RegisterCallback(M* owner, void (C::*handler)(const TMsg*)) {
    return Register<TMsg, M>(owner, handler);
  }
  template <class TMsg, class M, class C>
  bool RegisterCallback(M* owner, void (C::*handler)(const TMsg*, CChannel*)) {
    return Register<TMsg, M>(owner, handler);
  }
  // The untyped form: the type id value (dtl::TypeId<TMsg>::Id()), the payload and the channel.
  template <class TMsg, class M, class C>
  bool RegisterCallback(M* owner, void (C::*handler)(unsigned int, const void*, CChannel*)) {
    return Register<TMsg, M>(owner, handler);
  }

  // Removal goes by owner and message type: the handler only names the type.
  template <class TMsg, class M, class C>
  int RemoveCallback(M* owner, void (C::*)(const TMsg*), bool = false) {
    return RemoveTyped<TMsg>(owner);
  }
  template <class TMsg, class M, class C>
  int RemoveCallback(M* owner, void (C::*)(const TMsg*, CChannel*), bool = false) {
    return RemoveTyped<TMsg>(owner);
  }
  template <class TMsg, class M, class C>
  int RemoveCallback(M* owner, void (C::*)(unsigned int, const void*, CChannel*), bool = false) {
    return RemoveTyped<TMsg>(owner);
  }
  template <class M>
  int RemoveAllCallbacks(M* owner) {
    return RemoveCallbacks(kAllSlots, AnchorOf(owner));
  }

  void SendMessageToSlot(u32 slot, const void* payload);
  // The payload's address in the queue, valid until the queue grows again; null when refused.
  void* AllocDelayedMessage(u32 slot, u32 size, u32 delay);
  void FlushDelayedMessages();
  // Takes ownership; false (the handler destroyed) for a slot past the 1024 message types.
  bool AddCallback(u32 slot, CCallback* callback);
  int RemoveCallbacks(u32 slot, const CWeakRefTarget* owner);
  // Makes this channel carry the other's handlers, now and as they are registered. A link that
  // would close a loop is refused.
  void Link(CChannel* other);
  void PurgeDeadCallbacks();

  CMessageQueue* GetQueue() const { return mQueue; }
  CCallbackRegistry* GetCallbackRegistry() const { return mCallbacks; }

  // Handler objects come from one pool of blocks this size.
  static constexpr u32 kCallbackBlockSize = 96;
  static void* AllocCallbackBlock();
  static void FreeCallback(CCallback* callback);

 private:
  template <class TMsg, class M, class Fn>
  class TCallback final : public CCallback {
   public:
    TCallback(CChannel* source, CChannel* holder, CWeakRefTarget* owner, Fn handler)
        : CCallback(source, holder, owner), mHandler(handler) {}
    void Invoke(const void* payload) override {
      CWeakRefTarget* anchor = mOwner.Get();
      if (!anchor) return;
      M* owner = static_cast<M*>(anchor);
      const Fn handler = mHandler;
      if constexpr (std::is_invocable_v<Fn, M*, const TMsg*>) {
        (owner->*handler)(static_cast<const TMsg*>(payload));
      } else if constexpr (std::is_invocable_v<Fn, M*, const TMsg*, CChannel*>) {
        (owner->*handler)(static_cast<const TMsg*>(payload), mHolder.Get());
      } else {
        (owner->*handler)(dtl::TypeId<TMsg>::Id(), payload, mHolder.Get());
      }
    }
    CCallback* Clone(CChannel* source, CChannel* holder) const override {
      void* block = AllocCallbackBlock();
      return block ? ::new (block) TCallback(source, holder, mOwner.Get(), mHandler) : nullptr;
    }

   private:
    Fn mHandler;
  };

  template <class M>
  static CWeakRefTarget* AnchorOf(M* owner) {
    return owner;
  }

  template <class TMsg, class M, class Fn>
  bool Register(M* owner, Fn handler) {
    using TCb = TCallback<TMsg, M, Fn>;
    static_assert(sizeof(TCb) <= kCallbackBlockSize, "handler objects must fit a pool block");
    static_assert(alignof(TCb) <= 16, "pool blocks are 16-aligned at most");
    static const u32 gSlot = GetMessageSlot(dtl::TypeId<TMsg>::Get());
    if (!owner) return false;
    void* block = AllocCallbackBlock();
    if (!block) return false;
    return AddCallback(gSlot, ::new (block) TCb(this, this, AnchorOf(owner), handler));
  }

  template <class TMsg, class M>
  int RemoveTyped(M* owner) {
    static const u32 gSlot = GetMessageSlot(dtl::TypeId<TMsg>::Get());
    return RemoveCallbacks(gSlot, AnchorOf(owner));
  }

  template <class T>
  static void DestroyRecord(void* record) {
    static_cast<T*>(record)->~T();
  }
  template <class T>
  static u32 RegisterDelayedType() {
    const u32 slot = GetMessageSlot(dtl::TypeId<T>::Get());
    if constexpr (!std::is_trivially_destructible_v<T>) SetDelayedDestroy(slot, &DestroyRecord<T>);
    return slot;
  }

  bool CarriesHandlersOf(const CChannel* other) const;
  void DiscardQueue();

  CMessageQueue* mQueue;
  CCallbackRegistry* mCallbacks;
  int mState;  // 0 while alive, -1 once the destructor has begun
  char mName[kNameSize];
  char mSeparator;
  char mSecondName[kSecondNameSize];
  bool mHold = false;
  bool mFlushing = false;  // a flush of this channel is running: a nested one waits for the next
};

}  // namespace qoz::game
