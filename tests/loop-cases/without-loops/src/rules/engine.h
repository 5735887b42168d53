// Takes both ways, and a header made in the build, which is none of the sources.
// The includes as written, in their odd forms: kept from formatting.
#pragma once
// clang-format off
#include "alerts.h"
#  include "rules/limits.h"
#include "config.h"
// clang-format on
