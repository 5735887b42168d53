#include "host/drawing_callback.h"

#include "host/instance_state.h"
#include "panel/render_panel.h"
#include "platform/env.h"
#include "settings/host_door.h"
#include "settings/persistent_slots.h"

namespace korvel::veskar {

void drawingCallback(void* /*window*/, void* /*deviceContext*/, StudyInterface* sc) {
    if (sc == nullptr) {
        return;
    }
    const HostDoor host{*sc};
    // A pointer stored under another key belongs to an earlier load and is never touched.
    if (static_cast<uint32_t>(host.persistentInt(kInstanceKeySlot)) != instanceKey()) {
        return;
    }
    const auto* state =
        static_cast<const InstanceState*>(host.persistentPointer(kStatePointerSlot));
    if (state == nullptr || !state->panelReady) {
        return;
    }
    const PixelRect area{sc->chartAreaLeft, sc->chartAreaTop, sc->chartAreaRight,
                         sc->chartAreaBottom};
    renderPanelOnHost(host, state->panel, state->panelStyle, area, state->panelCorner);
    host.endPaint();
}

}  // namespace korvel::veskar
