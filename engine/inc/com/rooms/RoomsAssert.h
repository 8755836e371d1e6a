#pragma once
// The rooms code's internal checks. The room server never stops on one: a failed check prints
// "assert <file>:<line> <condition>" on its own line and the code goes on with what follows, so
// a caller that cannot go on with a failed check tests the macro's answer and refuses.
#include "qot/types.h"

namespace qoz::com::kit {

void RoomsAssertFailed(const char* file, int line, const char* condition);

}  // namespace qoz::com::kit

// Answers the condition.
#define QOZ_ROOMS_ASSERT(cond) \
  ((cond) ? true : (::qoz::com::kit::RoomsAssertFailed(__FILE__, __LINE__, #cond), false))
// Prints the given text in place of the condition's own.
#define QOZ_ROOMS_ASSERT_TEXT(cond, text) \
  ((cond) ? true : (::qoz::com::kit::RoomsAssertFailed(__FILE__, __LINE__, text), false))
