#include "rules/limits.h"

#include <cmath>
#include <limits>

#include "settings/rule_settings.h"
#include "store/stored_values.h"

namespace korvel::veskar {

namespace {

constexpr double levelTolerance = 1e-9;
constexpr double storedTolerance = 1e-7;

}  // namespace

void evaluateLimits(const RuleSettings& settings, const StoredValues& stored, double balance,
                    double openProfitLoss, double equity, Evaluation& evaluation) {
    const double baseline = (settings.dailyLossMeasuredFrom == 1 &&
                             stored.sessionStartEquity > stored.sessionStartBalance)
                                ? stored.sessionStartEquity
                                : stored.sessionStartBalance;
    evaluation.balance = balance;
    evaluation.openProfitLoss = openProfitLoss;
    evaluation.equity = equity;
    evaluation.dailyBaseline = baseline;

    if (settings.dailyLossLimit > 0) {
        evaluation.dailyOn = true;
        evaluation.dailyLimit = settings.dailyLossLimit;
        const double loss = baseline - equity;
        evaluation.dailyUsed = loss > 0 ? loss : 0;
        evaluation.dailyLeft = evaluation.dailyLimit - evaluation.dailyUsed;
        evaluation.dailyUsedFraction = evaluation.dailyUsed / evaluation.dailyLimit;
        evaluation.dailyLevel =
            levelFromUsage(evaluation.dailyLeft, evaluation.dailyUsedFraction, settings);
    } else {
        evaluation.dailyOn = false;
        evaluation.dailyLimit = 0;
        evaluation.dailyUsed = 0;
        evaluation.dailyLeft = 0;
        evaluation.dailyUsedFraction = 0;
        evaluation.dailyLevel = AlertLevel::OK;
    }

    if (settings.drawdownType != DrawdownType::Off && settings.drawdownAmount > 0) {
        double floor = 0;
        switch (settings.drawdownType) {
            case DrawdownType::Static:
                floor = stored.accountSize - settings.drawdownAmount;
                break;
            case DrawdownType::TrailingIntraday:
                floor = stored.highestEquity - settings.drawdownAmount;
                break;
            case DrawdownType::TrailingEndOfDay:
                floor = stored.highestClose - settings.drawdownAmount;
                break;
            default:
                floor = 0;
                break;
        }
        if (settings.floorStopsAtAccountSize && settings.drawdownType != DrawdownType::Static) {
            const double stop = stored.accountSize + settings.floorStopOffset;
            if (stop < floor) {
                floor = stop;
            }
        }
        evaluation.drawdownOn = true;
        evaluation.drawdownAmount = settings.drawdownAmount;
        evaluation.floor = floor;
        evaluation.drawdownLeft = equity - floor;
        const double used = evaluation.drawdownAmount - evaluation.drawdownLeft;
        evaluation.drawdownUsed = used > 0 ? used : 0;
        evaluation.drawdownUsedFraction = evaluation.drawdownUsed / evaluation.drawdownAmount;
        evaluation.drawdownLevel =
            levelFromUsage(evaluation.drawdownLeft, evaluation.drawdownUsedFraction, settings);
    } else {
        evaluation.drawdownOn = false;
        evaluation.drawdownAmount = 0;
        evaluation.drawdownUsed = 0;
        evaluation.drawdownLeft = 0;
        evaluation.drawdownUsedFraction = 0;
        evaluation.drawdownLevel = AlertLevel::OK;
        evaluation.floor = std::numeric_limits<double>::quiet_NaN();
    }
}

AlertLevel levelFromUsage(double left, double usedFraction, const RuleSettings& settings) {
    // A NaN fails every comparison below and so lands on OK.
    if (left <= levelTolerance) {
        return AlertLevel::BREACHED;
    }
    const double percent = usedFraction * 100;
    if (percent >= settings.criticalPercent - levelTolerance) {
        return AlertLevel::CRITICAL;
    }
    if (percent >= settings.warningPercent - levelTolerance) {
        return AlertLevel::WARNING;
    }
    return AlertLevel::OK;
}

const char* levelName(AlertLevel level) {
    switch (level) {
        case AlertLevel::WARNING:
            return "WARNING";
        case AlertLevel::CRITICAL:
            return "CRITICAL";
        case AlertLevel::BREACHED:
            return "BREACHED";
        case AlertLevel::OK:
        default:
            return "OK";
    }
}

const char* drawdownTypeName(DrawdownType type) {
    switch (type) {
        case DrawdownType::Static:
            return "static";
        case DrawdownType::TrailingIntraday:
            return "intraday trailing";
        case DrawdownType::TrailingEndOfDay:
            return "end-of-day trailing";
        case DrawdownType::Off:
        default:
            return "off";
    }
}

bool nearlyEqual(double a, double b) {
    if (std::isnan(a) || std::isnan(b)) {
        return false;
    }
    return std::fabs(a - b) <= storedTolerance;
}

}  // namespace korvel::veskar
