// The seam, which reaches back into the simulator by a path of its own.
#pragma once
#include <stdint.h>

#include "../../sim/trades/trades.h"
