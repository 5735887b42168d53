// A chart: its settings, inputs, outputs, persistent values and drawings.
#include <stdexcept>

#include "host/host.h"
#include "host_callbacks.h"

namespace korvel::veskar::sim {

// Holds what one chart keeps between calls of its study. The constructor sets up the interface
// record with a pointer back to this object, so a chart must stay at its address; the host fills
// in the chart settings before a call. Input and output slots are made on first access through the
// non-const accessors, while the const ones and the label search leave the chart as it is.
Chart::Chart(Host& host, int32_t index) : host_(host), index_(index) {
    sc_.structSize = static_cast<uint32_t>(sizeof(StudyInterface));
    sc_.interfaceVersion = VESKAR_INTERFACE_VERSION;
    sc_.hostContext = this;
    sc_.graphRegion = -1;
    installHostCallbacks(sc_);
}

InputSlot& Chart::input(int32_t index) {
    // Checked before the cast: -1 would wrap round, and the resize to index + 1 would then empty
    // the vector.
    if (index < 0) {
        throw std::out_of_range("negative input number");
    }
    if (static_cast<size_t>(index) >= inputs_.size()) {
        // Asking for input 5 of an empty chart makes 0 to 5, all undefined. Growing can move the
        // slots, so references taken earlier do not survive it.
        inputs_.resize(static_cast<size_t>(index) + 1);
    }
    return inputs_[static_cast<size_t>(index)];
}

const InputSlot& Chart::input(int32_t index) const {
    if (index < 0) {
        throw std::out_of_range("negative input number");
    }
    return inputs_.at(static_cast<size_t>(index));
}

int32_t Chart::inputByLabel(const std::string& label) const {
    for (size_t i = 0; i < inputs_.size(); ++i) {
        // Slots made only by growth have an empty label and must not match one.
        if (inputs_[i].defined && inputs_[i].label == label) {
            return static_cast<int32_t>(i);
        }
    }
    return -1;
}

void Chart::setInputInt(int32_t index, int32_t value) {
    // Stored as given, without a look at the slot's kind or limits.
    input(index).value.intValue = value;
}

void Chart::setInputDouble(int32_t index, double value) {
    input(index).value.doubleValue = value;
}

void Chart::setInputFloat(int32_t index, float value) {
    input(index).value.floatValue = value;
}

void Chart::setInputColour(int32_t index, uint32_t colour) {
    input(index).value.colourValue = colour;
}

void Chart::setInputText(int32_t index, std::optional<std::string> text) {
    input(index).text = std::move(text);
}

void Chart::setInputTime(int32_t index, double fractionOfDay, int32_t zone) {
    InputSlot& slot = input(index);
    slot.value.doubleValue = fractionOfDay;
    slot.value.timeZone = zone;
}

OutputSlot& Chart::output(int32_t index) {
    if (index < 0) {
        throw std::out_of_range("negative output number");
    }
    if (static_cast<size_t>(index) >= outputs_.size()) {
        // A new slot has no bar values; the host sizes them at its next call.
        outputs_.resize(static_cast<size_t>(index) + 1);
    }
    return outputs_[static_cast<size_t>(index)];
}

const OutputSlot& Chart::output(int32_t index) const {
    if (index < 0) {
        throw std::out_of_range("negative output number");
    }
    return outputs_.at(static_cast<size_t>(index));
}

int32_t Chart::persistentInt(int32_t key) const {
    auto it = ints_.find(key);
    return it != ints_.end() ? it->second : 0;
}

void* Chart::persistentPointer(int32_t key) const {
    auto it = pointers_.find(key);
    return it != pointers_.end() ? it->second : nullptr;
}

// Drops the pointers without freeing what they point to.
void Chart::clearPersistent() {
    ints_.clear();
    pointers_.clear();
}

}  // namespace korvel::veskar::sim
