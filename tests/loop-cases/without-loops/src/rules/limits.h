// One way to the rule.
#pragma once
#include "rule.h"
