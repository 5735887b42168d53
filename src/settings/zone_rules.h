// The session zones moved to the vocabulary the study shares with its hosts; this name stays for
// the code that includes it.
#pragma once

#include "interface/vocabulary.h"
