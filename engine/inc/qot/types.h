#pragma once
// The runtime's integer names are the platform layer's.
#include "sal/types.h"
