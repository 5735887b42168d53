// What the study reported for each trade date of a trades run: days.csv, the day pictures and
// the summary. Every figure is read from what the study gave the host (Message Log lines, the
// painted panel, the outputs); nothing here applies the rules itself.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "host/host.h"

namespace korvel::veskar::sim {

inline constexpr const char* kDaysHeader =
    "trade_date,start_balance,end_balance,lowest_equity,highest_equity,max_daily_used,"
    "min_drawdown_left,floor,daily_level,drawdown_level";

inline constexpr int32_t kLevelOff = -1;

// One evaluated point of a day.
struct DaySample {
    HostDateTime time = 0;  // UTC
    double equity = 0;
    double balance = 0;
    std::optional<double> floor;
};

// A newly reported level (an alert line of the study).
struct DayMark {
    HostDateTime time = 0;
    int32_t rule = 0;  // 0 daily loss, 1 drawdown
    int32_t level = 0;
    double equity = 0;
};

struct DayRecord {
    std::string tradeDate;  // as the study names it
    double startBalance = 0;
    double endBalance = 0;
    double lowestEquity = 0;
    double highestEquity = 0;
    double maxDailyUsed = 0;
    std::optional<double> dailyLimit;
    std::optional<double> minDrawdownLeft;
    std::optional<double> floor;  // at the day's last evaluation
    std::string drawdownRule;     // the panel's words for it: "end-of-day trailing, ..."
    int32_t dailyLevel = kLevelOff;
    int32_t drawdownLevel = kLevelOff;
    std::vector<DaySample> samples;
    std::vector<DayMark> marks;
};

// What the panel of one paint shows, read from its texts.
struct PanelReading {
    bool rows = false;  // a row panel (the rules were evaluated)
    int32_t dailyLevel = kLevelOff;
    int32_t drawdownLevel = kLevelOff;
    std::optional<double> dailyUsed, dailyLimit, floor, equity, balance;
    std::string drawdownRule;  // the floor detail after the floor itself
};

PanelReading readPanel(const std::vector<DrawOp>& ops);
// "48,000.00" or "-1,150.00"; nullopt for anything else ("-").
std::optional<double> parseMoneyText(const std::string& text);
// Two decimals, locale-independent, no grouping ("-1150.00").
std::string plainMoney(double value);
// OK, WARNING, CRITICAL, BREACHED or OFF.
const char* levelText(int32_t level);

class DayReport {
  public:
    DayReport(std::string studyName, std::string account);
    // Reads what the study wrote since the last look; called after each point's calls.
    void observe(const Host& host, const Chart& chart);

    const std::vector<DayRecord>& days() const { return days_; }
    // True when an evaluation showed a row panel but no line named its trade date.
    bool missedDates() const { return missedDates_; }
    // days.csv: one row per reported trade date.
    std::string csvText() const;
    // The days with their worst level and the first BREACHED, times shown in zoneRule.
    void printSummary(std::ostream& out, const std::string& zoneName,
                      const std::string& zoneRule) const;

  private:
    void startDay(const std::string& date, double startBalance);

    std::string prefix_;
    size_t logIndex_ = 0;
    std::vector<DayRecord> days_;
    bool missedDates_ = false;
    struct Breach {
        std::string tradeDate;
        HostDateTime time = 0;
        bool daily = false, drawdown = false;
    };
    std::optional<Breach> firstBreach_;
};

}  // namespace korvel::veskar::sim
