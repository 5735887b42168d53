// A scenario input value checked against the input's kind, ready to hand to a chart.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace korvel::veskar::sim {

class Chart;

enum class InputSetter { None, Int, Double, Float, Colour, Text, Time };

struct InputAssignment {
    int32_t index = -1;
    InputSetter setter = InputSetter::None;
    int32_t intValue = 0;
    double doubleValue = 0;  // also the time of day as a fraction of a day
    float floatValue = 0;
    uint32_t colour = 0;
    std::optional<std::string> text;
    std::optional<int32_t> zone;  // time inputs; nullopt keeps the chart's zone
};

void applyInput(Chart& chart, const InputAssignment& assignment);

}  // namespace korvel::veskar::sim
