#pragma once
// The text form of resources: one value (dictionaries, arrays, numbers, strings, ids, file ids,
// binary arrays, functions, internal references, null) read into an editable resource.
//
// The text is outside input: nesting is bounded (kMaxTextDepth), every construct is checked as it
// is read, and a malformed text gets a message naming what went wrong and where.
#include "qot/streams/IInputStream.h"
#include "qot/types.h"

namespace qoz::res {

class EditRes;

// Containers, functions and reference paths nest at most this deep in a text resource, as deep
// as a binary resource may.
constexpr u32 kMaxTextDepth = 512;

// The last message of a failed parse, with the line (from 1) and the byte offset where the parse
// stopped. After a parse that succeeded the message is empty and the place is just past the value
// (what follows a document's value is not read).
struct TTextParseError {
  char mMessage[512] = {};
  u32 mLine = 0;
  u32 mPosition = 0;
};

// Parses one value into the resource's root cell (made an empty dictionary first when the resource
// has no cells). On failure the error, when given, receives the message and its place; the tree
// then holds what was read before the failure.
bool ParseTextToEditRes(qot::IInputStream* stream, EditRes& res, TTextParseError* error = nullptr);

}  // namespace qoz::res
