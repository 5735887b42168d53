// One of a pair that include each other.
#pragma once
#include <vector>

#include "b.h"
