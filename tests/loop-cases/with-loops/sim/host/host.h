// Leads into the seam's loop first.
#pragma once
#include "interface/study_interface.h"
