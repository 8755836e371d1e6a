#pragma once
// The description readers' helpers are shared with the shop's readers, below the entities.
#include "Data/DataFiles.h"
