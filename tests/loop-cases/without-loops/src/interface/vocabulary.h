// The seam's vocabulary, which reaches into the simulator by a path of its own.
#pragma once
#include "../../sim/trades/trades.h"
