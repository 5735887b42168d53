// A header of a source file that includes it after another.
#pragma once
#include "store_file.h"
