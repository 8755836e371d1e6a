#pragma once
// The level's components, gathered for the level and its driver: the effects manager
// (Level/CFXManager.h), the HUD (Hud/CHUD.h), the bot manager (Level/CBotManager.h) and the level
// presentation; the match controller is Level/CMatchController.h.
#include "Game/CChannel.h"
#include "Game/WeakPtr.h"
#include "Hud/CHUD.h"
#include "Level/CBotManager.h"
#include "Level/CLevelCarpet.h"
#include "Level/CFXManager.h"
#include "Level/LevelMessages.h"
#include "res/resFileId.h"
