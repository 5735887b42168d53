// The steps a trades block plays, made one at a time from its fills and bars.
#include "scenario/trades_steps.h"

#include <charconv>
#include <cmath>

#include "civil_time.h"
#include "host/time_zone.h"
#include "text/scenario_error.h"

namespace korvel::veskar::sim {

namespace {

int64_t localDayOf(HostDateTime utc, const std::string& zoneRule) {
    return floorDiv(unixFromHostDateTime(convertToLocalTime(utc, zoneRule)).value, 86400);
}

}  // namespace

TradesSteps::TradesSteps(const TradesSetup& setup, const TradesTables& tables,
                         std::optional<SessionReset> reset)
    : setup_(setup),
      tables_(tables),
      feed_(tables.bars, tables.fills, std::move(reset)),
      accounts_(playedAccounts(setup)),
      books_(accounts_.size(), std::vector<Book>(setup.instruments.size())),
      prices_(setup.instruments.size(), 0.0),
      cash_(accounts_.size(), 0.0),
      open_(accounts_.size(), 0.0),
      nextChart_(accounts_.size()) {
    // The chart's instrument carries the start balance; the account's cash is the sum.
    for (size_t a = 0; a < accounts_.size(); ++a) {
        books_[a][0].cash = accounts_[a].startBalance;
    }
    for (size_t i = 0; i < prices_.size(); ++i) {
        if (!tables.bars[i].empty()) {
            prices_[i] = tables.bars[i].front().open;
            continue;
        }
        for (const Fill& f : tables.fills) {
            if (static_cast<size_t>(f.instrument) == i) {
                prices_[i] = f.price;
                break;
            }
        }
    }
}

bool TradesSteps::advance() {
    PricePoint& p = point_;
    if (!feed_.next(p)) {
        return false;
    }
    const int64_t day = localDayOf(p.time, setup_.zoneRule);
    if (!p.reset) {
        prices_[static_cast<size_t>(p.instrument)] = p.price;
    }
    for (size_t a = 0; a < accounts_.size(); ++a) {
        std::vector<Book>& books = books_[a];
        if (p.fill >= 0) {
            const Fill& f = tables_.fills[static_cast<size_t>(p.fill)];
            const size_t i = static_cast<size_t>(f.instrument);
            // The block's own account plays the fill as the table has it.
            applyFill(books[i], a == 0 ? f : copiedFill(f, accounts_[a].sizeFactor),
                      setup_.instruments[i], day);
        }
        double cash = 0, open = 0;
        for (size_t i = 0; i < books.size(); ++i) {
            Book& book = books[i];
            if (day != book.day) {
                book.day = day;
                book.dailyProfitLoss = 0;
            }
            cash += book.cash;
            open += openProfitLoss(book, prices_[i], setup_.instruments[i]);
            // Beyond the bound the study would take the figure as missing and drop the profit.
            for (const double amount :
                 {book.cash, book.closedProfitLoss, book.dailyProfitLoss, open, cash}) {
                if (!(std::fabs(amount) <= kLargestTradeAmount)) {
                    char text[32];
                    char* end = std::to_chars(text, text + sizeof text, amount).ptr;
                    const std::string& file =
                        p.fill >= 0
                            ? setup_.fillsName
                            : setup_.instruments[static_cast<size_t>(p.instrument)].barsName;
                    throw ScenarioError(
                        file,
                        p.fill >= 0 ? "line " + std::to_string(
                                                    tables_.fills[static_cast<size_t>(p.fill)].line)
                                    : "at " + formatIsoDateTime(p.time),
                        "expected fills and prices that keep the balance and the profit or loss" +
                            (a == 0 ? std::string() : " of account " + accounts_[a].name) +
                            " within 1e12 in size (the largest amount the study takes from the "
                            "host), not " +
                            std::string(text, end));
                }
            }
        }
        cash_[a] = cash;
        open_[a] = open;
    }
    nextChart_ = 0;
    return true;
}

bool TradesSteps::next(Step& s) {
    if (nextChart_ >= accounts_.size() && !advance()) {
        return false;
    }
    const PricePoint& p = point_;
    // The copied accounts' charts first and the overview last, as a trader opens a chart of
    // each account to enter its values: each account's story is told by its own chart.
    const size_t a = (nextChart_++ + 1) % accounts_.size();
    s.file.clear();
    s.path.clear();
    if (p.fill >= 0) {
        s.file = setup_.fillsName;
        s.path = "line " + std::to_string(tables_.fills[static_cast<size_t>(p.fill)].line);
    } else if (!p.reset) {
        s.file = setup_.instruments[static_cast<size_t>(p.instrument)].barsName;
    }
    const Book& chartBook = books_[a][0];
    const double chartOpen = openProfitLoss(chartBook, prices_[0], setup_.instruments[0]);
    s.chart = static_cast<int32_t>(a);
    s.at = p.time;
    s.calls = 2;
    s.chartPatch.price = prices_[0];
    s.chartPatch.position = PositionPatch{chartBook.quantity, chartOpen, chartBook.closedProfitLoss,
                                          chartBook.dailyProfitLoss};
    s.chartAccountCash = cash_[a];
    s.chartAccountOpen = open_[a];
    if (accounts_.size() > 1) {
        // Every account as it stands at the point, for the overview that watches them; the
        // same figures again on the other charts' steps, which keeps the list's names as they
        // are from step to step.
        if (s.accounts.size() != accounts_.size() - 1) {
            s.accounts.clear();
            for (size_t k = 1; k < accounts_.size(); ++k) {
                s.accounts.emplace_back(accounts_[k].name, AccountPatch{});
            }
        }
        for (size_t k = 1; k < accounts_.size(); ++k) {
            s.accounts[k - 1].second.cashBalance = cash_[k];
            s.accounts[k - 1].second.openProfitLoss = open_[k];
        }
    }
    return true;
}

}  // namespace korvel::veskar::sim
