// A header that includes itself.
#pragma once
#include "format/format.h"
