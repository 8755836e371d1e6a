#pragma once
// qoz::res::CScanner: the byte reader of the text parser. It keeps every byte read so far in one
// NUL-terminated buffer, so that an alternative that does not match can go back to a saved state
// however far it read. The input ends at the end of the stream or at a NUL byte.
#include "qot/dtl/vector.h"
#include "qot/streams/IInputStream.h"
#include "qot/types.h"

namespace qoz::res {

class CScanner {
 public:
  struct TState {
    u32 mPosition = 0;
    u32 mLine = 1;
  };

  static constexpr u32 kFirstFill = 4096;
  static constexpr u32 kNextFill = 1024;
  // Texts longer than this are cut there: a text resource of 1 GiB is not one.
  static constexpr u32 kMaxBytes = 1u << 30;

  CScanner() = default;
  ~CScanner();
  CScanner(const CScanner&) = delete;
  CScanner& operator=(const CScanner&) = delete;

  // False without a stream.
  bool Open(qot::IInputStream* stream);
  // Reads up to n more bytes into the buffer; false when none came.
  bool Fill(u32 n);
  // True when a byte is available at the position.
  bool Ensure();
  // Moves over n bytes (at most to the end of what was read), counting the line feeds passed.
  void Advance(u32 n);
  void SaveState();
  void RestoreState();
  void DropState();

  // The byte at the position plus offset, reading on as needed; 0 at the end of the input.
  char Peek(u32 offset = 0);
  u32 GetPosition() const { return mPosition; }
  u32 GetLine() const { return mLine; }
  // The bytes read so far from the position on (NUL-terminated).
  const char* GetText() const { return mData ? mData + mPosition : ""; }

 private:
  qot::IInputStream* mStream = nullptr;
  bool mEnd = false;
  char* mData = nullptr;
  u32 mLength = 0;
  u32 mCapacity = 0;
  u32 mPosition = 0;
  u32 mLine = 1;
  dtl::vector<TState> mStates;
};

}  // namespace qoz::res
