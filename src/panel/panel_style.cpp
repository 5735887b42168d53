#include "panel/panel_style.h"

#include "settings/host_door.h"
#include "settings/registration.h"

namespace korvel::veskar {

PanelStyle darkPanelStyle() {
    const Palette& p = kDarkPalette;
    PanelStyle style;
    style.background = p.background;
    style.lineColour = p.line;
    style.textColour = p.text;
    style.mutedColour = p.muted;
    style.accentColour = p.accent;
    style.okColour = p.ok;
    style.warningColour = p.warning;
    style.criticalColour = p.critical;
    style.breachedColour = p.breached;
    style.textSize = 11;
    return style;
}

PanelStyle lightPanelStyle() {
    PanelStyle style;
    style.background = 0xFAF7F5;
    style.lineColour = 0xE4DED9;
    style.textColour = 0x1D1814;
    style.mutedColour = 0x72655B;
    style.accentColour = kDarkPalette.accent;
    style.okColour = 0x557A00;
    style.warningColour = 0x0062A8;
    style.criticalColour = 0x0C41C2;
    style.breachedColour = 0x1E1EC8;
    style.textSize = 11;
    return style;
}

PanelStyle makePanelStyle(HostDoor host) {
    const int32_t theme = host.input(kInputTheme).intValue;
    PanelStyle style = theme == 1 ? lightPanelStyle() : darkPanelStyle();
    // The light palette's level colours are tuned for its background and stay fixed.
    if (theme == 0) {
        style.okColour = host.input(kInputOkColour).colourValue;
        style.warningColour = host.input(kInputWarningColour).colourValue;
        style.criticalColour = host.input(kInputCriticalColour).colourValue;
        style.breachedColour = host.input(kInputBreachedColour).colourValue;
    }
    style.textSize = host.input(kInputTextSize).intValue;
    return style;
}

}  // namespace korvel::veskar
