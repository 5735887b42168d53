// Reached twice, by two ways that do not come back.
#pragma once
#include <sys/stat.h>

#include <vector>
