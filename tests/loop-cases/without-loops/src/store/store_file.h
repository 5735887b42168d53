// Includes nothing of the project.
#pragma once
#include <stdint.h>
