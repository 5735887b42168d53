// Names the system's string.h in <>, which is not the one next to it.
#pragma once
#include <string.h>
