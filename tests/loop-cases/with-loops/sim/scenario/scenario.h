// The other of the pair, in <>.
#pragma once
#include <play/player.h>
#include <nlohmann/json.hpp>
