// A loop of three across two folders, through a header of the project in <>.
// The include as written, in its odd form: kept from formatting.
#pragma once
// clang-format off
# include <rules/limits.h>
// clang-format on
