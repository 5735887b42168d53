/*
 * Paints the panel that the last study call left in the instance state, which it only reads.
 */
#include "host/drawing_callback.h"

#include "host/instance_state.h"
#include "panel/render_panel.h"
#include "platform/env.h"
#include "settings/persistent_slots.h"

namespace korvel::veskar {

void drawingCallback(void* /*window*/, void* /*deviceContext*/, StudyInterface* sc) {
    if (sc == nullptr) {
        return;
    }
    // A pointer stored under another key belongs to an earlier load and is never touched.
    const int32_t* key = sc->persistentInt(sc, kInstanceKeySlot);
    // The key is stored as int32_t, so it is cast back before the unsigned comparison.
    if (key == nullptr || static_cast<uint32_t>(*key) != instanceKey()) {
        return;
    }
    void* const* slot = sc->persistentPointer(sc, kStatePointerSlot);
    const auto* state = slot != nullptr ? static_cast<const InstanceState*>(*slot) : nullptr;
    // The last call clears the pointer but leaves the key, so a matching key can still meet a null
    // state; a new state has no panel until its first publish.
    if (state == nullptr || !state->panelReady) {
        return;
    }
    const PixelRect area{sc->chartAreaLeft, sc->chartAreaTop, sc->chartAreaRight,
                         sc->chartAreaBottom};
    renderPanelOnHost(*sc, state->panel, state->panelStyle, area, state->panelCorner);
    sc->endPaintA(sc);
    sc->endPaintB(sc);
    sc->endPaintC(sc);
    sc->endPaintD(sc);
}

}  // namespace korvel::veskar
