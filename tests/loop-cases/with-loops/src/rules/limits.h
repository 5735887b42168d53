// The second of the three.
#pragma once
#include "engine.h"
