// A pair that include each other, reached from the chart.
#pragma once
#include "style_sheet.h"
