// A pair of the simulator, found through the include folder sim.
#pragma once
#include "scenario/scenario.h"
