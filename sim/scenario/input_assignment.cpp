/*
 * Hands a checked input value to the chart setter that matches its kind.
 */
#include "scenario/input_assignment.h"

#include "host/host.h"

namespace korvel::veskar::sim {

void applyInput(Chart& chart, const InputAssignment& a) {
    // The setter decides which field of the assignment is read; the others keep their defaults and
    // are ignored.
    switch (a.setter) {
        case InputSetter::Int:
            chart.setInputInt(a.index, a.intValue);
            break;
        case InputSetter::Double:
            chart.setInputDouble(a.index, a.doubleValue);
            break;
        case InputSetter::Float:
            chart.setInputFloat(a.index, a.floatValue);
            break;
        case InputSetter::Colour:
            chart.setInputColour(a.index, a.colour);
            break;
        case InputSetter::Text:
            chart.setInputText(a.index, a.text);
            break;
        case InputSetter::Time:
            // Without a zone the input's present one is read back and set again, so changing the
            // time alone keeps it.
            chart.setInputTime(a.index, a.doubleValue,
                               a.zone ? *a.zone : chart.input(a.index).value.timeZone);
            break;
        // A default assignment, with index -1, ends here and leaves the chart untouched.
        case InputSetter::None:
            break;
    }
}

}  // namespace korvel::veskar::sim
