// Publishing a panel for the drawing callback.
#include "host/instance_state.h"

namespace korvel::veskar {

void storePanel(InstanceState& state, const PanelModel& panel, const PanelStyle& style,
                PanelCorner corner) {
    state.panel = panel;
    // Another panel took the place of the row panel: the next one is built afresh.
    state.panelSource.valid = false;
    state.panelStyle = style;
    state.panelCorner = corner;
    state.panelReady = true;
}

}  // namespace korvel::veskar
