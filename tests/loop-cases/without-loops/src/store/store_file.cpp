// A source file includes its headers; none includes it.
#include "store_file.h"

#include "store.h"
