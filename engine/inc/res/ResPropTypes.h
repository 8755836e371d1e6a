#pragma once
// The resource module's value types in property tables: public and internal locks, editable
// references, the void pointer, the small vectors and matrices, and the vectors of them that
// resource conversions produce. Each plugs into the generic descriptor template of the property
// tables (two descriptors per type); what differs per type is only its text form, given by
// dtl::TToStr:
// - GVec2/3/4 of int, unsigned int and float: < "%+d" ... >, < "%d" ... >, < "%f" ... >;
// - vector<unsigned int>, vector<int>, vector<float>: "[ " + "%u " / "%d " / "%.3f " per element + " ]";
// - every other type here: the generic "not specialized" text.
// A lock stored in a table counts on its resource, so the table keeps the resource alive.
#include "numeric/GMat.h"
#include "numeric/GVec.h"
#include "qot/strings/HashString.h"
#include "qot/dtl/string.h"
#include "qot/dtl/vector.h"
#include "qot/ptable/CPropTable.h"
#include "res/CEditResRef.h"
#include "res/CResLock.h"
#include "res/resFileId.h"
#include "res/resLock.h"

namespace qoz::res {

// Builds the descriptors of every type above once; the conversion into property tables runs it during
// static initialisation (descriptors are otherwise built on first use).
void RegisterResPropTypes();

}  // namespace qoz::res
