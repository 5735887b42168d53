// Publishing a panel for the drawing callback.
#include "host/instance_state.h"

namespace korvel::veskar {

void storePanel(InstanceState& state, const PanelModel& panel, const PanelStyle& style,
                PanelCorner corner) {
    state.panel = panel;
    state.panelStyle = style;
    state.panelCorner = corner;
    state.panelReady = true;
}

}  // namespace korvel::veskar
