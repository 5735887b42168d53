// The seam.
#pragma once
