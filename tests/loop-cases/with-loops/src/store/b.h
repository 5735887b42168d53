// The other of the pair, which names it twice and in two forms: one loop all the same.
// The includes as written, in their odd forms: kept from formatting.
#pragma once
// clang-format off
#  include "a.h"
#include <store/a.h>
// clang-format on
