// Lays out and draws a panel through a Canvas.
#pragma once

#include "panel/canvas.h"
#include "panel/panel_model.h"
#include "panel/panel_style.h"
#include "settings/host_door.h"

namespace korvel::veskar {

void renderPanel(Canvas& canvas, const PanelModel& panel, const PanelStyle& style,
                 const PixelRect& area, PanelCorner corner);

// Font size of a text style for a normal text size in points.
int32_t fontSizeFor(int32_t textSize, bool small);

// Renders the panel through the host's drawing operations (an ScCanvas).
void renderPanelOnHost(HostDoor host, const PanelModel& panel, const PanelStyle& style,
                       const PixelRect& area, PanelCorner corner);

}  // namespace korvel::veskar
