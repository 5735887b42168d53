// What `veskar-sim inputs` and `veskar-sim zones` print: the inputs as the study registered them
// and the session zones of the host's list with the study's rule texts.
#pragma once

#include <ostream>

namespace korvel::veskar::sim {

class Chart;

// Every registered input of a chart: number, label, kind, default (as a scenario writes it),
// limits and list items.
void printInputs(std::ostream& out, const Chart& registered);
// Index, name and rule text of every session zone.
void printZones(std::ostream& out);

}  // namespace korvel::veskar::sim
