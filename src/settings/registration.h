// What a registration call tells the host: name, description, outputs and inputs.
#pragma once

#include <cstdint>

struct StudyInterface;

namespace korvel::veskar {

// Input numbers, as the user sees them in order.
enum Input : int32_t {
    kInputTradeAccount = 0,
    kInputEquitySource = 1,
    kInputRulePreset = 2,
    kInputAccountSize = 3,
    kInputDailyLossLimit = 4,
    kInputDailyLossMeasuredFrom = 5,
    kInputDrawdownType = 6,
    kInputDrawdownAmount = 7,
    kInputFloorStops = 8,
    kInputFloorStopOffset = 9,
    kInputHighestBalance = 10,
    kInputSessionStartBalance = 11,
    kInputSessionReset = 12,
    kInputWarningPercent = 13,
    kInputCriticalPercent = 14,
    kInputAlertSound = 15,
    kInputPlayAlertSound = 16,
    kInputWriteToLog = 17,
    kInputPanelPosition = 18,
    kInputTextSize = 19,
    kInputTheme = 20,
    kInputOkColour = 21,
    kInputWarningColour = 22,
    kInputCriticalColour = 23,
    kInputBreachedColour = 24,
    kInputShowBreachLines = 25,
    kInputResetStored = 26,
    kInputProfitTarget = 27,
    kInputMinimumTradingDays = 28,
    kInputBestDayPercent = 29,
    kInputTradingDaysSoFar = 30,
    kInputBestDaySoFar = 31,
    kInputTradingDaysCount = 32,
    kInputMoreAccounts = 33,
    kInputCount = 34,
};

// Output numbers, in the order they are registered.
enum Output : int32_t {
    kOutputDailyLeft = 0,
    kOutputDrawdownLeft = 1,
    kOutputFloor = 2,
    kOutputDailyLine = 3,
    kOutputFloorLine = 4,
    kOutputDailyLevel = 5,     // -1 off, else the AlertLevel
    kOutputDrawdownLevel = 6,  // -1 off, else the AlertLevel
    kOutputTargetState = 7,    // 0 open, 1 reached; 0 with the targets off
    kOutputTarget = 8,         // the profit target in force, after the best day's raise
    kOutputTradingDays = 9,    // the trading days counted, today's when traded
    kOutputBestDay = 10,       // the best day's profit so far, today's included
    kOutputCount = 11,
};

// The most trading days inputs 28 and 30 take.
inline constexpr int32_t kMostTradingDays = 1000;

void registerStudy(StudyInterface& sc);

}  // namespace korvel::veskar
