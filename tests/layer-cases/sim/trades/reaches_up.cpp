// The trades import reaching up into the review and into the study, beside includes it may have.
// The includes as written, in their odd forms: kept from formatting.
// clang-format off
#include "trades.h"

#include "review/review.h"
#  include <review/review.h>
#include <rules/rule.h>

#include <nlohmann/json.hpp>

#include "host/host.h"
#include "interface/seam.h"
// clang-format on
