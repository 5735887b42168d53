// Names its own vocabulary.h, not the seam's.
#pragma once
#include "vocabulary.h"
