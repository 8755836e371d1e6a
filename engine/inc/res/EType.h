#pragma once
// The type codes of resource cells. They are stored in files: the numbers never change.
#include "qot/types.h"

namespace qoz::res {

enum EType : u32 {
  TYPE_UINT = 0,
  TYPE_INT = 1,
  TYPE_FLOAT = 2,
  TYPE_DICT = 3,
  TYPE_ARRAY = 4,  // an array of cells, or with a non-zero element width a binary array
  TYPE_STRING = 5,
  TYPE_ID = 6,
  TYPE_FILEID = 7,
  TYPE_FUNCTION = 9,
  TYPE_REF = 10,
  TYPE_NULL = 15,  // a cell that holds no value
  TYPE_NONE = 31,  // what an empty lock reports
};

}  // namespace qoz::res
