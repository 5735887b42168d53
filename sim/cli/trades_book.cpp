/*
 * Keeps a position at its average price and realizes money only when a fill closes part of it.
 * applyFill first closes against the position, then opens with what is left, and charges the
 * commission once at the end; openProfitLoss values what is still held and changes nothing.
 */
#include <algorithm>
#include <cmath>

#include "cli/trades.h"

namespace korvel::veskar::sim {

// tickSize must not be 0, since it divides here.
double moneyPerPoint(const Instrument& instrument) {
    return instrument.tickValue / instrument.tickSize;
}

void applyFill(Book& book, const Fill& fill, const Instrument& setup, int64_t localDay) {
    if (localDay != book.day) {
        book.day = localDay;
        book.dailyProfitLoss = 0;
    }
    double realized = 0;
    double left = fill.quantity;
    const double side = fill.side > 0 ? 1.0 : -1.0;
    if (book.quantity != 0 && (book.quantity > 0) != (fill.side > 0)) {
        // Against the position: close up to its size at the average price.
        const double held = std::fabs(book.quantity);
        const double closing = std::min(held, left);
        const double direction = book.quantity > 0 ? 1.0 : -1.0;
        // Long 2 at 100, a sell of 3 at 110 and 5 money per point: 2 close for 2 * 10 * 5 = 100,
        // and the 1 left opens a short at 110.
        realized = closing * (fill.price - book.averagePrice) * direction * moneyPerPoint(setup);
        book.quantity += side * closing;
        left -= closing;
        // Clears the rounding remainder of fractional quantities, so a closed position compares
        // equal to 0 here and in openProfitLoss.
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
