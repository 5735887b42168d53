// The trades import reaching up into the review and into the study (also by the seam's folder,
// which is not on the simulator's path), beside includes it may have.
// The includes as written, in their odd forms: kept from formatting.
// clang-format off
#include "trades.h"

#include "review/review.h"
#  include <review/review.h>
#include <rules/rule.h>

#include <nlohmann/json.hpp>

#include "host/host.h"
#include "seam.h"
#include "interface/seam.h"
// clang-format on
