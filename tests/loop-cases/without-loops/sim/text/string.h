// Named like a system header.
#pragma once
#include "csv_row.h"
