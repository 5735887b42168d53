// Leads into a loop it is not part of.
#pragma once
#include "panel/panel_style.h"
