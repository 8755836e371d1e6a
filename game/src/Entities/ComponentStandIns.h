#pragma once
// The components an entity builds beside its core ones (the award manager, the weapon's
// presentation), gathered for the code that makes and tests entities.
#include "Entities/CAwardManager.h"
#include "Entities/CMotor.h"
#include "Entities/CPositionDesc.h"
#include "Entities/CWeaponCarpet.h"
#include "Entities/EntityTypes.h"
#include "Game/WeakPtr.h"
#include "qot/types.h"
#include "res/resLock.h"
