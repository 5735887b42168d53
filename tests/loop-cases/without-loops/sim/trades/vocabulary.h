// The simulator's own, found next to the file before the seam's.
#pragma once
