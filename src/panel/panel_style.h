// The panel's look: two palettes, the text size and the corner.
#pragma once

#include <cstdint>

#include "settings/host_door.h"

namespace korvel::veskar {

struct PanelStyle {
    uint32_t background = 0;
    uint32_t lineColour = 0;
    uint32_t textColour = 0;
    uint32_t mutedColour = 0;
    uint32_t accentColour = 0;
    uint32_t okColour = 0;
    uint32_t warningColour = 0;
    uint32_t criticalColour = 0;
    uint32_t breachedColour = 0;
    int32_t textSize = 11;
};

enum class PanelCorner : int32_t { TopLeft = 0, TopRight = 1, BottomLeft = 2, BottomRight = 3 };

PanelStyle darkPanelStyle();
PanelStyle lightPanelStyle();

// From inputs 19 to 24 of the current call.
PanelStyle makePanelStyle(HostDoor host);

}  // namespace korvel::veskar
