// Leads into the seam's loop a second way: still one loop.
#pragma once
#include "review.h"
