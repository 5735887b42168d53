// A rule that reaches up into the panel in two forms, beside includes it may have.
// The includes as written, in their odd forms: kept from formatting.
// clang-format off
#include "rules/rule.h"

#  include "panel/panel.h"
# include <panel/panel.h>
#include <sys/stat.h>
#include <vector>

#include "interface/seam.h"
// clang-format on
