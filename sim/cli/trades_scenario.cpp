#include "cli/trades_scenario.h"

#include <charconv>
#include <cmath>

#include "cli/scenario_error.h"
#include "cli/utf8_text.h"
#include "host/civil_date.h"
#include "host/host.h"
#include "host/time_zone.h"
#include "host/zone_names.h"
#include "rules/session_clock.h"

namespace korvel::veskar::sim {

namespace {

// The rule text of a zone name of the host's list, as the study hands it to the host.
bool zoneRuleForName(const std::string& name, std::string& rule) {
    const int32_t index = zoneIndexByName(name);
    if (index < 0 || static_cast<size_t>(index) >= zoneRuleTable.size() ||
        zoneRuleTable[static_cast<size_t>(index)][0] == '\0') {
        return false;
    }
    rule = zoneRuleTable[static_cast<size_t>(index)];
    return true;
}

double positiveNumber(const nlohmann::json& object, const JsonPlace& place, const char* name) {
    if (!object.contains(name)) {
        place.member(name).fail("a number above 0");
    }
    const double v = readNumber(object.at(name), place.member(name));
    if (!(v > 0) || v >= 1e13) {
        place.member(name).fail("a number above 0");
    }
    return v;
}

int64_t localDayOf(HostDateTime utc, const std::string& zoneRule) {
    return floorDiv(unixFromHostDateTime(convertToLocalTime(utc, zoneRule)), 86400);
}

}  // namespace

std::vector<Step> tradesSteps(const TradesSetup& setup, const std::vector<Fill>& fills,
                              const std::vector<Bar>& bars) {
    const std::vector<PricePoint> points = buildPricePoints(bars, fills);
    std::vector<Step> steps;
    steps.reserve(points.size());
    Book book;
    book.cash = setup.startBalance;
    for (const PricePoint& p : points) {
        Step s;
        if (p.fill >= 0) {
            const Fill& f = fills[static_cast<size_t>(p.fill)];
            applyFill(book, f, setup, localDayOf(f.time, setup.zoneRule));
            s.file = setup.fillsName;
            s.path = "line " + std::to_string(f.line);
        } else {
            s.file = setup.barsName;
        }
        if (localDayOf(p.time, setup.zoneRule) != book.day) {
            book.day = localDayOf(p.time, setup.zoneRule);
            book.dailyProfitLoss = 0;
        }
        const double open = openProfitLoss(book, p.price, setup);
        // Beyond the bound the study would take the figure as missing and drop the profit.
        for (const double amount : {book.cash, book.closedProfitLoss, book.dailyProfitLoss, open}) {
            if (!(std::fabs(amount) <= kLargestTradeAmount)) {
                char text[32];
                char* end = std::to_chars(text, text + sizeof text, amount).ptr;
                throw ScenarioError(
                    p.fill >= 0 ? setup.fillsName : setup.barsName,
                    p.fill >= 0 ? s.path : "at " + formatIsoDateTime(p.time),
                    "expected fills and prices that keep the balance and the profit or loss "
                    "within 1e12 in size (the largest amount the study takes from the host), "
                    "not " +
                        std::string(text, end));
            }
        }
        s.chart = 0;
        s.at = p.time;
        s.calls = 2;
        s.chartPatch.price = p.price;
        s.chartPatch.position =
            PositionPatch{book.quantity, open, book.closedProfitLoss, book.dailyProfitLoss};
        s.chartAccountCash = book.cash;
        s.chartAccountOpen = open;
        steps.push_back(std::move(s));
    }
    return steps;
}

void loadTrades(const nlohmann::json& value, const JsonPlace& place, Scenario& scenario) {
    requireObject(value, place);
    checkMembers(value, place,
                 {"account", "startBalance", "tickSize", "tickValue", "commissionPerSide", "fills",
                  "bars", "timeZone", "comment"});
    TradesSetup setup;
    if (!value.contains("account")) {
        place.member("account").fail("the trade account's name");
    }
    setup.account = readString(value.at("account"), place.member("account"));
    if (setup.account.empty()) {
        place.member("account").fail("the trade account's name");
    }
    setup.startBalance = positiveNumber(value, place, "startBalance");
    setup.tickSize = positiveNumber(value, place, "tickSize");
    setup.tickValue = positiveNumber(value, place, "tickValue");
    if (value.contains("commissionPerSide")) {
        setup.commissionPerSide =
            readNumber(value.at("commissionPerSide"), place.member("commissionPerSide"));
        if (!(setup.commissionPerSide >= 0) || setup.commissionPerSide >= 1e9) {
            place.member("commissionPerSide").fail("a number of 0 or more");
        }
    }
    if (value.contains("timeZone")) {
        setup.timeZone = readString(value.at("timeZone"), place.member("timeZone"));
        if (!zoneRuleForName(setup.timeZone, setup.zoneRule)) {
            place.member("timeZone")
                .fail(
                    "a zone name that veskar-sim zones lists, such as "
                    "America/New_York");
        }
    }
    for (const char* table : {"fills", "bars"}) {
        if (!value.contains(table)) {
            place.member(table).fail("the name of a CSV file next to the scenario");
        }
        const std::string name = readString(value.at(table), place.member(table));
        const std::filesystem::path path = scenario.file.parent_path() / pathFromUtf8(name);
        const std::string display = genericUtf8FromPath(path);
        if (!std::filesystem::is_regular_file(path)) {
            place.member(table).fail("a CSV file next to the scenario (" + display + " not found)");
        }
        (table[0] == 'f' ? setup.fills : setup.bars) = path;
        (table[0] == 'f' ? setup.fillsName : setup.barsName) = display;
    }
    const std::vector<Fill> fills = readFills(setup.fills, setup.fillsName, setup.zoneRule);
    const std::vector<Bar> bars = readBars(setup.bars, setup.barsName, setup.zoneRule);

    ChartPatch chart;
    chart.tradeAccount = std::optional<std::string>(setup.account);
    chart.priceIncrement = setup.tickSize;
    chart.incrementValue = setup.tickValue;
    chart.position = PositionPatch{0.0, 0.0, 0.0, 0.0};
    if (!bars.empty()) {
        chart.price = bars.front().open;
    } else if (!fills.empty()) {
        chart.price = fills.front().price;
    }
    scenario.charts.push_back(std::move(chart));
    AccountPatch account;
    account.cashBalance = setup.startBalance;
    account.openProfitLoss = 0.0;
    scenario.accounts.emplace_back(setup.account, account);
    scenario.steps = tradesSteps(setup, fills, bars);
    scenario.trades = std::move(setup);
}

}  // namespace korvel::veskar::sim
