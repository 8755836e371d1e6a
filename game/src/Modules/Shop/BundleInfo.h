#pragma once
// The bundle's information lives below the game systems, where the shop reads it too.
#include "Game/BundleInfo.h"
