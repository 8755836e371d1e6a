#pragma once
// The program's argument list as the application keeps it, with option look-ups.
#include "qot/types.h"

namespace qoz::qot {

// Options begin with "-" or "/" and take the next argument as their value. The record borrows the
// vector; it does not copy the texts.
class CCommandLine {
 public:
  // Valid only when count > 0 and the vector is not null.
  void Set(int count, const char* const* vector);
  void Invalidate() { mValid = false; }
  bool IsValid() const { return mValid; }

  // Arguments after the program's own name (0 for an invalid record).
  int GetArgCount() const;
  int GetCount() const { return mValid ? mCount : 0; }
  const char* const* GetVector() const { return mValid ? mVector : nullptr; }
  // Argument i, 0 being the program; null out of range.
  const char* GetArg(int i) const;

  // True when some argument is "-name" or "/name" (case-insensitive).
  bool HasOption(const char* name) const;
  // Copies the argument after the option into buffer (cut to size, terminated), or the default
  // when the option is missing or last. False when name is null or empty, buffer is null or
  // size <= 0; true otherwise.
  bool GetOptionString(const char* name, char* buffer, int size, const char* defaultValue) const;
  // The decimal value of the argument after the option, or the default. False when name or out
  // is null, or name is empty; true otherwise.
  bool GetOptionInt(const char* name, int* out, int defaultValue) const;

 private:
  // Index of the option's argument, -1 when absent.
  int FindOption(const char* name) const;

  bool mValid = false;
  int mCount = 0;
  const char* const* mVector = nullptr;
};

}  // namespace qoz::qot
