// The other way to the rule.
// The include as written, in its odd form: kept from formatting.
#pragma once
// clang-format off
# include <rules/rule.h>
// clang-format on
