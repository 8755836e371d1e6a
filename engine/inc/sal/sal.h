#pragma once
// The platform layer's core services in one include.
#include "sal/Handle.h"
#include "sal/clock.h"
#include "sal/connection.h"
#include "sal/crt.h"
#include "sal/device.h"
#include "sal/file.h"
#include "sal/paths.h"
#include "sal/platform.h"
#include "sal/sal_enums.h"
#include "sal/sync.h"
