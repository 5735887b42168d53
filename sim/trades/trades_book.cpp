/*
 * Turns fills into a running position, cash and profit figures, and words an instrument's point
 * and tick values as text. The order of fills matters: applyFill closes against the average price
 * that earlier fills left in the Book, and restarts the daily figure when the local day changes.
 * Realized and open profit both scale a price difference by quantity and moneyPerPoint, so the two
 * figures stay comparable.
 */
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>

#include "text/number_text.h"
#include "trades/trades.h"

namespace korvel::veskar::sim {

namespace {

// Money with two decimals, or as many more (up to six) as the figure needs: "1.25", "15.625".
std::string contractMoney(double value) {
    // 15.625 times 100 is 1562.5, half a unit from a whole number, so a third decimal is tried;
    // 15625 is whole and the loop stops. The tolerance absorbs binary rounding.
    int decimals = 2;
    while (decimals < 6) {
        const double scale = std::pow(10.0, decimals);
        if (std::fabs(std::round(value * scale) - value * scale) <= 1e-6) {
            break;
        }
        ++decimals;
    }
    return groupedNumber(value, decimals);
}

}  // namespace

double moneyPerPoint(const Instrument& instrument) {
    // A tick of 0.25 worth 12.50 gives 50 per point; the tick size must not be 0.
    return instrument.tickValue / instrument.tickSize;
}

std::string contractRoot(std::string_view symbol) {
    if (!symbol.empty() && symbol.front() == '/') {
        symbol.remove_prefix(1);
    }
    if (const size_t space = symbol.find(' '); space != std::string_view::npos && space > 0) {
        return std::string(symbol.substr(0, space));
    }
    size_t digits = symbol.size();
    while (digits > 0 && std::isdigit(static_cast<unsigned char>(symbol[digits - 1]))) {
        --digits;
    }
    const size_t year = symbol.size() - digits;
    // In "ESH24" the two digits are the year and H the month letter, which leaves "ES". NUL is
    // tested first because strchr also finds the terminator.
    if (year == 0 || year > 4 || digits < 2 || symbol[digits - 1] == '\0' ||
        std::strchr("FGHJKMNQUVXZ", symbol[digits - 1]) == nullptr) {
        return std::string(symbol);
    }
    return std::string(symbol.substr(0, digits - 1));
}

std::string contractFigures(const Instrument& instrument) {
    return "1 point = " + contractMoney(moneyPerPoint(instrument)) + " per contract, tick " +
           shortestNumber(instrument.tickSize) + " = " + contractMoney(instrument.tickValue);
}

std::string instrumentLine(const Instrument& instrument) {
    const std::string name = !instrument.shown.empty()    ? instrument.shown
                             : !instrument.symbol.empty() ? instrument.symbol
                                                          : std::string("contract");
    return name + ": " + contractFigures(instrument);
}

std::vector<CopiedAccount> playedAccounts(const TradesSetup& setup) {
    std::vector<CopiedAccount> accounts{{setup.account, setup.startBalance, 1.0}};
    accounts.insert(accounts.end(), setup.copies.begin(), setup.copies.end());
    return accounts;
}

Fill copiedFill(const Fill& fill, double sizeFactor) {
    Fill copy = fill;
    copy.quantity *= sizeFactor;
    // A fill without its own commission needs no change here: applyFill derives it from the
    // quantity, already scaled.
    if (copy.commission) {
        *copy.commission *= sizeFactor;
    }
    return copy;
}

void applyFill(Book& book, const Fill& fill, const Instrument& setup, int64_t localDay) {
    if (localDay != book.day) {
        book.day = localDay;
        book.dailyProfitLoss = 0;
    }
    double realized = 0;
    double left = fill.quantity;
    const double side = fill.side > 0 ? 1.0 : -1.0;
    // Long 2 at 100, a sell of 3 at 101 realizes 2 points, then the third contract opens a short
    // at 101.
    if (book.quantity != 0 && (book.quantity > 0) != (fill.side > 0)) {
        // Against the position: close up to its size at the average price.
        const double held = std::fabs(book.quantity);
        const double closing = std::min(held, left);
        const double direction = book.quantity > 0 ? 1.0 : -1.0;
        realized = closing * (fill.price - book.averagePrice) * direction * moneyPerPoint(setup);
        book.quantity += side * closing;
        left -= closing;
        // Fractional sizes can leave a tiny remainder; snapping it to 0 lets the exact comparisons
        // with 0 see a flat book.
        if (std::fabs(book.quantity) < 1e-9) {
            book.quantity = 0;
            book.averagePrice = 0;
        }
    }
    if (left > 0) {
        // Opening or adding (what remains of a reversal opens at the fill price).
        const double held = std::fabs(book.quantity);
        book.averagePrice = (book.averagePrice * held + fill.price * left) / (held + left);
        book.quantity += side * left;
    }
    // Charged on the whole fill, the closing and the opening part together.
    const double commission =
        fill.commission ? *fill.commission : setup.commissionPerSide * fill.quantity;
    book.commissions += commission;
    book.cash += realized - commission;
    book.closedProfitLoss += realized - commission;
    book.dailyProfitLoss += realized - commission;
}

double openProfitLoss(const Book& book, double price, const Instrument& setup) {
    if (book.quantity == 0) {
        return 0;
    }
    return book.quantity * (price - book.averagePrice) * moneyPerPoint(setup);
}

}  // namespace korvel::veskar::sim
