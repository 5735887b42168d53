// On the way to the seam.
#pragma once
#include "host/host.h"
