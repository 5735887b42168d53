// What `veskar-sim inputs` and `veskar-sim zones` print: the inputs as the study registered them
// and the session zones of the host's list with the study's rule texts.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace korvel::veskar::sim {

class Chart;

// Every registered input of a chart: number, label, kind, default (as a scenario writes it),
// limits and list items.
void printInputs(std::ostream& out, const Chart& registered);
// Index, name and rule text of every session zone.
void printZones(std::ostream& out);
// The items of a list input, as the study registered them in one ";"-separated text.
std::vector<std::string> listItems(const std::string& items);

}  // namespace korvel::veskar::sim
