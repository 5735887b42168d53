// Names the seam bare, found in src/interface.
#pragma once
#include "study_interface.h"
