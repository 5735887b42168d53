// The simulator's call, which names the study's door: no way back from there.
#pragma once
#include "host/door.h"
