// The third of the three, back to the first.
// The include as written, in its odd form: kept from formatting.
#pragma once
// clang-format off
  #	include "account/account.h"
// clang-format on
