// The other of the pair.
#pragma once
#include "panel_style.h"
