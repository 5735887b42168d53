/*
 * Writes no file and returns 0, whatever report it is given.
 */
#include "cli/day_chart.h"

namespace korvel::veskar::sim {

int32_t writeDayPictures(const std::filesystem::path&, const DayReport&, const TradesSetup&,
                         const Chart&) {
    return 0;
}

}  // namespace korvel::veskar::sim
