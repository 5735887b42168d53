/*
 * Loads the "trades" block of a scenario and replays its fills and bars as chart steps. loadTrades
 * checks the block, reads the tables, ties symbols to instruments, prepares a chart for each
 * played account and plays everything once before handing setup and tables to the scenario.
 * TradesSteps takes one price point at a time, updates the books of the accounts, then gives one
 * step per account from that state. tradesWarnings reads the same setup and tables and lists what
 * looks doubtful without stopping the run. Instrument 0 is the one the charts show, and bars are
 * indexed like the instruments.
 */
#include "cli/trades_scenario.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "cli/number_text.h"
#include "cli/scenario_error.h"
#include "cli/utf8_text.h"
#include "host/host.h"
#include "host/time_zone.h"
#include "host/zone_names.h"
#include "interface/civil_time.h"

namespace korvel::veskar::sim {

namespace {

// The rule text of a zone name of the host's list, as the study hands it to the host.
bool zoneRuleForName(const std::string& name, std::string& rule) {
    // False for a name the list lacks and for a listed zone without a rule text. rule is then left
    // as it was, so a caller must look at the result first.
    const int32_t index = zoneIndexByName(name);
    if (index < 0 || static_cast<size_t>(index) >= hostZones.size() ||
        hostZones[static_cast<size_t>(index)].rule[0] == '\0') {
        return false;
    }
    rule = hostZones[static_cast<size_t>(index)].rule;
    return true;
}

double positiveNumber(const nlohmann::json& object, const JsonPlace& place, const char* name) {
    if (!object.contains(name)) {
        place.member(name).fail("a number above 0");
    }
    const double v = readNumber(object.at(name), place.member(name));
    // Written as !(v > 0) so that a NaN is refused along with 0 and negative numbers; 1e13 and
    // above are refused too. tickWarnings divides by tickSize and relies on this check to keep it
    // from being 0.
    if (!(v > 0) || v >= 1e13) {
        place.member(name).fail("a number above 0");
    }
    return v;
}

// A CSV file next to the scenario, named by field.
void tableFile(const nlohmann::json& value, const JsonPlace& place, const char* field,
               const Scenario& scenario, std::filesystem::path& path, std::string& display,
               std::string& name) {
    if (!value.contains(field)) {
        place.member(field).fail("the name of a CSV file next to the scenario");
    }
    name = readString(value.at(field), place.member(field));
    // The name is taken relative to the scenario's folder, not the working directory. name keeps
    // the text as the scenario has it and display the joined path: the warnings print the first,
    // the ScenarioErrors thrown here the second.
    path = scenario.file.parent_path() / pathFromUtf8(name);
    display = genericUtf8FromPath(path);
    if (!std::filesystem::is_regular_file(path)) {
        place.member(field).fail("a CSV file next to the scenario (" + display + " not found)");
    }
}

int64_t localDayOf(HostDateTime utc, const std::string& zoneRule) {
    // Days count from 1970-01-01 on the zone's clock. floorDiv rounds down, so one second before
    // that day is day -1; plain division would put it in day 0 as well.
    return floorDiv(unixFromHostDateTime(convertToLocalTime(utc, zoneRule)).value, 86400);
}

std::string priceText(double v) {
    return shortestNumber(v);
}

// The contract fields of a plain block or of one "instruments" entry.
Instrument readInstrument(const nlohmann::json& value, const JsonPlace& place,
                          const Scenario& scenario) {
    Instrument in;
    in.tickSize = positiveNumber(value, place, "tickSize");
    in.tickValue = positiveNumber(value, place, "tickValue");
    if (value.contains("commissionPerSide")) {
        in.commissionPerSide =
            readNumber(value.at("commissionPerSide"), place.member("commissionPerSide"));
        // Unlike the tick figures, 0 passes here, as a side may cost nothing. Without the field
        // the Instrument's own default stays.
        if (!(in.commissionPerSide >= 0) || in.commissionPerSide >= 1e9) {
            place.member("commissionPerSide").fail("a number of 0 or more");
        }
    }
    tableFile(value, place, "bars", scenario, in.bars, in.barsName, in.barsWritten);
    return in;
}

// The key order of "instruments" as written (the parsed object is sorted by key).
std::vector<std::string> instrumentOrder(const Scenario& scenario) {
    // The file is read a second time because the order matters: the first instrument is the one
    // the charts show. With entries written NQ, ES the sorted object would put ES first.
    std::ifstream in(scenario.file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    std::vector<std::string> keys;
    // The false turns a parse error into a discarded value instead of an exception. That is no
    // object, so the list comes back empty and loadTrades falls back to the sorted keys.
    const nlohmann::ordered_json doc = nlohmann::ordered_json::parse(text.str(), nullptr, false);
    if (doc.is_object() && doc.contains("trades") && doc["trades"].contains("instruments")) {
        for (const auto& item : doc["trades"]["instruments"].items()) {
            keys.push_back(item.key());
        }
    }
    return keys;
}

// A blank name is spelled out so that it can be seen in a message: ES and an empty name give "ES,
// (blank)".
std::string listOf(const std::vector<std::string>& names) {
    std::string list;
    for (const std::string& n : names) {
        list += (list.empty() ? "" : ", ") + (n.empty() ? std::string("(blank)") : n);
    }
    return list;
}

// The date order a field names, or fallback when the block has no such field.
DateOrder dateOrderOf(const nlohmann::json& value, const JsonPlace& place, const char* field,
                      DateOrder fallback) {
    if (!value.contains(field)) {
        return fallback;
    }
    const JsonPlace at = place.member(field);
    const std::string format = readString(value.at(field), at);
    const std::pair<const char*, DateOrder> formats[] = {
        {"YYYY-MM-DD", DateOrder::Iso},
        {"MM/DD/YYYY", DateOrder::MonthDayYear},
        {"DD/MM/YYYY", DateOrder::DayMonthYear},
        {"DD.MM.YYYY", DateOrder::DayMonthYearDots}};
    auto it = std::find_if(std::begin(formats), std::end(formats),
                           [&](const auto& f) { return format == f.first; });
    if (it == std::end(formats)) {
        // fail has to throw here: if it returned, the line below would read past the end of
        // formats.
        at.fail("YYYY-MM-DD, MM/DD/YYYY, DD/MM/YYYY or DD.MM.YYYY");
    }
    return it->second;
}

// last goes before the final name only: A, B, C with " and " give "A, B and C". A lone name gets
// no separator.
std::string joined(const std::vector<std::string>& names, const char* last) {
    std::string text;
    for (size_t i = 0; i < names.size(); ++i) {
        text += (i == 0 ? "" : (i + 1 == names.size() ? last : ", ")) + names[i];
    }
    return text;
}

// The instrument of each fills' symbol: the entry of its name, else the one entry named by its
// root symbol (MES for MESZ6), which is then said in warnings.txt. A symbol without an entry
// stops the run, with the entries that match no symbol.
std::vector<int32_t> matchInstruments(TradesSetup& setup, const std::vector<std::string>& symbols,
                                      const JsonPlace& at) {
    // Three passes: exact names, then root symbols for the entries still free, then a check that
    // each symbol has its entry. index stays -1 until a symbol is matched. The exact pass has to
    // be complete first, or an entry MES could take MESZ6 away from an entry MESZ6 further down.
    std::vector<int32_t> index(symbols.size(), -1);
    std::vector<bool> used(setup.instruments.size(), false);
    for (size_t s = 0; s < symbols.size(); ++s) {
        for (size_t i = 0; i < setup.instruments.size(); ++i) {
            if (setup.instruments[i].entry == symbols[s]) {
                index[s] = static_cast<int32_t>(i);
                used[i] = true;
            }
        }
    }
    std::vector<std::string> rootOfSeveral;
    std::vector<bool> rootOfMany(setup.instruments.size(), false);
    for (size_t i = 0; i < setup.instruments.size(); ++i) {
        if (used[i]) {
            continue;
        }
        Instrument& in = setup.instruments[i];
        std::vector<size_t> rooted;
        for (size_t s = 0; s < symbols.size(); ++s) {
            // Only symbols without an exact entry are candidates. With entries MES and MESZ6 and
            // fills in MESZ6 and MESH7, MESZ6 is taken already, so MES has the single candidate
            // MESH7.
            if (index[s] < 0 && contractRoot(symbols[s]) == in.entry) {
                rooted.push_back(s);
            }
        }
        if (rooted.size() == 1) {
            index[rooted[0]] = static_cast<int32_t>(i);
            used[i] = true;
            // symbol takes the fills' name, while entry keeps the scenario's key, which
            // contractWarnings still needs to write the path of the entry.
            in.symbol = symbols[rooted[0]];
            setup.notes.push_back(setup.scenarioWritten + ": " + at.member(in.entry).path +
                                  ": played for the fills' symbol " + in.symbol + ", whose root " +
                                  "symbol it is (an entry named " + in.symbol +
                                  " says so exactly)");
        } else if (rooted.size() > 1) {
            std::vector<std::string> names;
            for (size_t s : rooted) {
                names.push_back(symbols[s]);
            }
            // One entry cannot serve several symbols, as its one bars file would price them all.
            // Their index stays -1, so the last pass throws, and this flag keeps the entry out of
            // the list of those that match no symbol.
            rootOfMany[i] = true;
            rootOfSeveral.push_back(in.entry + " is the root symbol of " + joined(names, " and ") +
                                    ": give each an entry of its own");
        }
    }
    for (size_t s = 0; s < symbols.size(); ++s) {
        if (index[s] >= 0) {
            setup.instruments[static_cast<size_t>(index[s])].shown = symbols[s];
            continue;
        }
        // The first symbol without an entry ends the run with one message for all of them. Symbols
        // before s have their entry, so the search starts at s. Entries that match nothing are
        // named only here; when each symbol has its entry, a spare one does not stop the run.
        std::vector<std::string> missing, unmatched;
        for (size_t k = s; k < symbols.size(); ++k) {
            if (index[k] < 0) {
                missing.push_back(symbols[k].empty() ? std::string("(blank)") : symbols[k]);
            }
        }
        for (size_t i = 0; i < setup.instruments.size(); ++i) {
            if (!used[i] && !rootOfMany[i]) {
                unmatched.push_back(setup.instruments[i].entry);
            }
        }
        std::string text = "expected an \"instruments\" entry for every symbol (found " +
                           listOf(symbols) + "; no entry for " + joined(missing, " and ");
        if (!unmatched.empty()) {
            text += "; " + joined(unmatched, " and ") +
                    (unmatched.size() == 1 ? " matches" : " match") + " no symbol of the fills";
        }
        for (const std::string& r : rootOfSeveral) {
            text += "; " + r;
        }
        throw ScenarioError(setup.fillsName, "", text + ")");
    }
    return index;
}

// The block's "accounts": names, or objects of a name with the copier's start balance and
// size factor. Each becomes a chart of its own, and the overview's input joins the names by
// ";", so a name holding one, or blanks the list's reader would trim, is refused.
std::vector<CopiedAccount> readCopiedAccounts(const nlohmann::json& value, const JsonPlace& place,
                                              const TradesSetup& setup) {
    // setup must hold account and startBalance by now: the first is compared with each name, the
    // second is the balance of a copy that gives none.
    if (!value.is_array() || value.empty()) {
        place.fail("a list of one or more account names, or objects of a \"name\"");
    }
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    std::vector<CopiedAccount> accounts;
    for (size_t n = 0; n < value.size(); ++n) {
        const nlohmann::json& entry = value[n];
        if (!entry.is_string() && !entry.is_object()) {
            place.index(n).fail("an account name, or an object of a \"name\"");
        }
        // The name is where the entry is written, or its "name" field.
        const JsonPlace at = place.index(n);
        const JsonPlace named = entry.is_object() ? at.member("name") : at;
        // A nameless object has its members checked before the missing name is reported, so a
        // misspelled "name" is met by checkMembers first.
        if (entry.is_object() && !entry.contains("name")) {
            checkMembers(entry, at, {"name", "startBalance", "sizeFactor", "comment"});
            named.fail("the trade account's name");
        }
        CopiedAccount account;
        account.name = readString(entry.is_object() ? entry.at("name") : entry, named);
        account.startBalance = setup.startBalance;
        if (account.name.empty()) {
            named.fail("the trade account's name");
        }
        const std::string subject = "account \"" + account.name + "\"";
        // front and back need a name of at least one character, which the check for an empty name
        // above ensures.
        if (account.name.find(kMoreAccountsSeparator) != std::string::npos ||
            blank(account.name.front()) || blank(account.name.back())) {
            named.about(subject).fail(
                std::string("a name without \";\" and without blanks at its ends (the overview's "
                            "input \"") +
                kMoreAccountsLabel + "\" lists the names separated by \";\")");
        }
        if (account.name == setup.account) {
            named.about(subject).fail("an account other than trades.account (the fills of " +
                                      setup.account +
                                      " are played on the overview chart as they are)");
        }
        // The same name twice would give two charts on one account, and the account list of a step
        // tells its entries apart by name. The message points at the earlier entry.
        for (size_t k = 0; k < accounts.size(); ++k) {
            if (accounts[k].name == account.name) {
                named.about(subject).fail("an account not listed before (" + place.index(k).path +
                                          " is " + account.name + ")");
            }
        }
        if (entry.is_object()) {
            const JsonPlace fields = at.about(subject);
            checkMembers(entry, fields, {"name", "startBalance", "sizeFactor", "comment"});
            if (entry.contains("startBalance")) {
                account.startBalance = positiveNumber(entry, fields, "startBalance");
            }
            // Without the field the factor stays at CopiedAccount's default. advance passes it to
            // copiedFill for each fill of this account.
            if (entry.contains("sizeFactor")) {
                account.sizeFactor = positiveNumber(entry, fields, "sizeFactor");
            }
        }
        accounts.push_back(std::move(account));
    }
    return accounts;
}

// The contract figures of the futures most often traded on evaluation accounts, by root
// symbol.
struct KnownContract {
    const char* root;
    double tickSize;
    double tickValue;
};
// What counts is the value of a whole point: 12.5 / 0.25 gives 50 for ES, 1.25 / 0.25 gives 5 for
// MES. A root that is not in this table gets no warning about its figures.
constexpr KnownContract kKnownContracts[] = {
    {"ES", 0.25, 12.5}, {"MES", 0.25, 1.25}, {"NQ", 0.25, 5.0}, {"MNQ", 0.25, 0.5},
    {"YM", 1.0, 5.0},   {"MYM", 1.0, 0.5},   {"RTY", 0.1, 5.0}, {"M2K", 0.1, 0.5},
    {"CL", 0.01, 10.0}, {"MCL", 0.01, 1.0},  {"GC", 0.1, 10.0}, {"MGC", 0.1, 1.0},
};

bool sameFigure(double a, double b) {
    // The margin is relative, so it suits large and small figures alike: at 50 the two may differ
    // by 5e-8. An exact comparison would trip over the rounding in quotients of figures such as
    // 0.1. Two zeros count as the same.
    return std::fabs(a - b) <= 1e-9 * std::max(std::fabs(a), std::fabs(b));
}

// Contract figures that make every profit and loss a multiple of the real one: a point value
// other than the one of the symbol's root (a tick value of 5 for MES, its point value, plays
// four times the money).
void contractWarnings(const TradesSetup& setup, std::vector<std::string>& warnings) {
    for (const Instrument& in : setup.instruments) {
        const std::string name = in.shown.empty() ? in.symbol : in.shown;
        const std::string root = contractRoot(name);
        for (const KnownContract& known : kKnownContracts) {
            Instrument real = in;
            real.tickSize = known.tickSize;
            real.tickValue = known.tickValue;
            // Compared per point and not per tick: ES given with a tick of 0.5 worth 25 is still
            // 50 a point, so its profits come out right and no warning is due.
            if (root != known.root || sameFigure(moneyPerPoint(in), moneyPerPoint(real))) {
                continue;
            }
            const std::string written =
                in.entry.empty() ? std::string("trades")
                                 : JsonPlace("", "trades.instruments").member(in.entry).path;
            warnings.push_back(
                setup.scenarioWritten + ": " + written + ": " + instrumentLine(in) +
                " as the block gives it, but " + root + " is " + contractFigures(real) +
                (sameFigure(in.tickValue, moneyPerPoint(real))
                     ? " (the tickValue given is " + root + "'s value of a whole point)"
                     : std::string()) +
                ": every profit and loss was played at " +
                shortestNumber(moneyPerPoint(in) / moneyPerPoint(real)) + " times the contract's");
        }
    }
}

// Prices that are no whole number of ticks: the tick size, and with it the tick value, is most
// likely not the contract's.
void tickWarnings(const TradesSetup& setup, const TradesTables& tables,
                  std::vector<std::string>& warnings) {
    // The margin grows with the number of ticks, as the rounding of the division does. At a tick
    // of 0.25 the price 5000.25 is 20001 ticks with about 0.02 allowed, so it passes, while
    // 5000.10 is 20000.4 ticks and is off the grid.
    const auto offGrid = [](double price, double tick) {
        const double ticks = price / tick;
        return std::fabs(ticks - std::round(ticks)) > 1e-6 * std::max(1.0, std::fabs(ticks));
    };
    // One warning per instrument, however many prices are off: the first with its line, and a
    // count of the others. Fills are searched before bars, so a fill is the one shown if there is
    // any.
    for (size_t i = 0; i < setup.instruments.size(); ++i) {
        const Instrument& in = setup.instruments[i];
        size_t count = 0;
        std::string first;
        for (const Fill& f : tables.fills) {
            if (static_cast<size_t>(f.instrument) == i && offGrid(f.price, in.tickSize)) {
                first = first.empty() ? setup.fillsWritten + ": line " + std::to_string(f.line) +
                                            ": price " + priceText(f.price)
                                      : first;
                ++count;
            }
        }
        for (const Bar& b : tables.bars[i]) {
            for (const double price : {b.open, b.high, b.low, b.close}) {
                if (offGrid(price, in.tickSize)) {
                    first = first.empty() ? in.barsWritten + ": line " + std::to_string(b.line) +
                                                ": price " + priceText(price)
                                          : first;
                    ++count;
                }
            }
        }
        if (count > 0) {
            warnings.push_back(first + " is no whole number of ticks of " +
                               shortestNumber(in.tickSize) +
                               (count > 1 ? ", nor are " + std::to_string(count - 1) +
                                                " more prices of the fills and bars"
                                          : std::string()) +
                               " (" + instrumentLine(in) +
                               "): the tick size, and with it the tick value, may not be the "
                               "contract's");
        }
    }
}

}  // namespace

// books_, cash_, open_ and nextChart_ take their size from accounts_, so the class must declare
// accounts_ before them: members are initialised in the order of declaration. books_[a][i] is the
// book of account a for instrument i. nextChart_ starts at the number of accounts, which makes the
// first next() call advance.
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
        // Putting the balance into each book would count it once per instrument: 50000 with three
        // instruments would show as 150000.
        books_[a][0].cash = accounts_[a].startBalance;
    }
    for (size_t i = 0; i < prices_.size(); ++i) {
        // A chart can be shown before its instrument has had a point, when another instrument
        // starts earlier. It then shows this first price instead of 0. With neither bars nor fills
        // the price stays 0.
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

// Plays one point for all accounts at once, so that the steps next() then hands out for the charts
// agree with each other. At the end of the feed it returns false before a book is touched.
bool TradesSteps::advance() {
    PricePoint& p = point_;
    if (!feed_.next(p)) {
        return false;
    }
    const int64_t day = localDayOf(p.time, setup_.zoneRule);
    // A reset point leaves the last price as it is. prices_ is shared by the accounts and has to
    // be set before the loop, which values the open positions with it.
    if (!p.reset) {
        prices_[static_cast<size_t>(p.instrument)] = p.price;
    }
    for (size_t a = 0; a < accounts_.size(); ++a) {
        std::vector<Book>& books = books_[a];
        // p.fill is an index into tables_.fills, negative for a point that is no fill, so the
        // table must keep its order while the steps are played.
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
            // Tested for each book at each point, so that a book without a fill today drops
            // yesterday's figure too. The day changes at midnight of the zone's clock, not of UTC.
            if (day != book.day) {
                book.day = day;
                book.dailyProfitLoss = 0;
            }
            cash += book.cash;
            open += openProfitLoss(book, prices_[i], setup_.instruments[i]);
            // Beyond the bound the study would take the figure as missing and drop the profit.
            for (const double amount :
                 {book.cash, book.closedProfitLoss, book.dailyProfitLoss, open, cash}) {
                // !(x <= bound) also catches a NaN, which x > bound would let through. open and
                // cash are tested as running sums, so an excess is caught at the instrument that
                // causes it.
                if (!(std::fabs(amount) <= kLargestTradeAmount)) {
                    // The shortest form of a double takes at most 24 characters, so 32 are enough
                    // and the error code of to_chars needs no look.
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
    // A new point is taken only when each chart has had its step for the last one; with three
    // accounts that is the first, fourth and seventh call. When the feed ends, s is left
    // unchanged.
    if (nextChart_ >= accounts_.size() && !advance()) {
        return false;
    }
    const PricePoint& p = point_;
    // The copied accounts' charts first and the overview last, as a trader opens a chart of
    // each account to enter its values: each account's story is told by its own chart.
    const size_t a = (nextChart_++ + 1) % accounts_.size();
    // The caller may pass the same Step again, as the dry run in loadTrades does, so the place of
    // the step before has to go. A bar point then sets the file only, and a reset leaves both
    // empty.
    s.file.clear();
    s.path.clear();
    if (p.fill >= 0) {
        s.file = setup_.fillsName;
        s.path = "line " + std::to_string(tables_.fills[static_cast<size_t>(p.fill)].line);
    } else if (!p.reset) {
        s.file = setup_.instruments[static_cast<size_t>(p.instrument)].barsName;
    }
    const Book& chartBook = books_[a][0];
    // The chart shows one instrument, so its position and profit come from book 0 alone.
    // chartAccountCash and chartAccountOpen below are sums over all instruments of the account.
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
        // Account 0 is not in the list, so account k sits at k - 1.
        for (size_t k = 1; k < accounts_.size(); ++k) {
            s.accounts[k - 1].second.cashBalance = cash_[k];
            s.accounts[k - 1].second.openProfitLoss = open_[k];
        }
    }
    return true;
}

// The offset as "-05:00".
std::string offsetText(int64_t seconds) {
    // The sign is split off first, as / and % would give negative digits for zones west of
    // Greenwich: -12600 becomes 12600 and reads "-03:30". Seconds beyond the whole minute are
    // dropped.
    const int64_t size = seconds < 0 ? -seconds : seconds;
    const auto twoDigits = [](int64_t value) {
        return std::string(1, static_cast<char>('0' + value / 10 % 10)) +
               static_cast<char>('0' + value % 10);
    };
    return (seconds < 0 ? "-" : "+") + twoDigits(size / 3600) + ":" + twoDigits(size % 3600 / 60);
}

// Expects setup and tables as loadTrades leaves them, with each fill already pointing at its
// instrument. The notes made while matching symbols come first, then the warnings by kind, so the
// list as a whole is not in line order.
std::vector<std::string> tradesWarnings(const TradesSetup& setup, const TradesTables& tables,
                                        const SessionReset& reset) {
    std::vector<std::string> warnings = setup.notes;
    contractWarnings(setup, warnings);
    tickWarnings(setup, tables, warnings);
    const std::string fills = setup.fillsWritten + ": line ";
    // A wall-clock time the zone passes twice: which of the two it was played at.
    std::vector<const Fill*> repeated;
    for (const Fill& f : tables.fills) {
        if (f.repeated) {
            repeated.push_back(&f);
        }
    }
    // Pointers are sorted, so the warnings follow the lines of the file while the table keeps its
    // own order.
    std::sort(repeated.begin(), repeated.end(),
              [](const Fill* a, const Fill* b) { return a->line < b->line; });
    for (const Fill* f : repeated) {
        // When New York's clocks go back, 01:30 comes first at -04:00 and an hour later at -05:00;
        // the text names both and the one that was played.
        const RepeatedTime& r = *f->repeated;
        const std::string played = offsetText(r.second ? r.secondOffset : r.firstOffset);
        warnings.push_back(
            fills + std::to_string(f->line) + ": " + r.text + " is a time " + setup.timeZone +
            " passes twice, at " + offsetText(r.firstOffset) + " and then at " +
            offsetText(r.secondOffset) + "; it was played at the " +
            (r.second ? "second" : "first") + " (" + played + "), " +
            (r.decided ? "the one that keeps the rows in the file's order"
                       : "as the rows around it do not tell which (an Offset column or a time "
                         "with its offset would)"));
    }
    std::vector<std::set<std::string>> barDates(setup.instruments.size());
    std::vector<std::vector<int64_t>> lengths;
    for (size_t i = 0; i < setup.instruments.size(); ++i) {
        lengths.push_back(barLengths(tables.bars[i]));
        for (const Bar& b : tables.bars[i]) {
            // Bars and fills both get their date from tradeDateAt with the same reset, so the two
            // can be compared as text further down.
            barDates[i].insert(tradeDateAt(b.time, reset));
        }
    }
    auto symbolOf = [&](size_t i) {
        return setup.instruments[i].symbol.empty() ? std::string()
                                                   : " " + setup.instruments[i].symbol;
    };
    // A price outside its bar by more than a tick: most likely a typing slip in the table.
    for (const Fill& f : tables.fills) {
        const size_t i = static_cast<size_t>(f.instrument);
        const std::vector<Bar>& bars = tables.bars[i];
        // upper_bound finds the first bar that starts after the fill, so the one before it is the
        // fill's bar. With bars at 09:30 and 09:31 a fill at 09:30:20 belongs to the first and one
        // at 09:31:00 to the second. A fill before the first bar has none and is skipped.
        auto after = std::upper_bound(bars.begin(), bars.end(), f.time,
                                      [](HostDateTime t, const Bar& b) { return t < b.time; });
        if (after == bars.begin()) {
            continue;
        }
        const size_t at = static_cast<size_t>(after - bars.begin()) - 1;
        const Bar& b = bars[at];
        const double tick = setup.instruments[i].tickSize;
        // A fill past the end of its bar lies in a gap and has no low and high to be held to. The
        // factor 1.000001 keeps rounding from reporting a price exactly one tick out: with a low
        // of 5000 and a tick of 0.25, 4999.75 passes and 4999.50 is reported.
        if (f.time >= b.time + lengths[i][at] ||
            (f.price >= b.low - tick * 1.000001 && f.price <= b.high + tick * 1.000001)) {
            continue;
        }
        warnings.push_back(fills + std::to_string(f.line) + ": price " + priceText(f.price) +
                           symbolOf(i) + " lies outside its bar's low " + priceText(b.low) +
                           " to high " + priceText(b.high) + " by more than one tick (" +
                           setup.instruments[i].barsWritten + " line " + std::to_string(b.line) +
                           "); it was played as written");
    }
    // Fills on trade days without bars: no price between them.
    std::map<std::pair<std::string, size_t>, std::pair<size_t, size_t>> bare;  // first line, n
    for (const Fill& f : tables.fills) {
        const size_t i = static_cast<size_t>(f.instrument);
        const std::string date = tradeDateAt(f.time, reset);
        if (barDates[i].count(date) == 0) {
            // try_emplace keeps the line of the first fill found for a date and instrument; later
            // ones only raise the count. Ten fills on one such day give one warning.
            auto [it, added] = bare.try_emplace({date, i}, f.line, 0);
            ++it->second.second;
        }
    }
    for (const auto& [key, first] : bare) {
        warnings.push_back(fills + std::to_string(first.first) + ": " +
                           std::to_string(first.second) + (first.second == 1 ? " fill" : " fills") +
                           symbolOf(key.second) + " on trade date " + key.first +
                           ", which has no bars in " + setup.instruments[key.second].barsWritten +
                           " (open profit or loss between them is not known)");
    }
    // A position still open after the last bar: nothing prices it from there on.
    for (size_t i = 0; i < setup.instruments.size(); ++i) {
        const std::vector<Bar>& bars = tables.bars[i];
        // Without bars INT64_MIN lets no fill count; the fills of such an instrument are covered
        // by the trade date warnings above.
        const HostDateTime end = bars.empty() ? INT64_MIN : bars.back().time + lengths[i].back();
        double quantity = 0;
        size_t line = 0;
        for (const Fill& f : tables.fills) {
            // Fills after the end of the last bar are left out, so closing later does not clear
            // the warning: 2 bought at 15:58, a last bar that ends at 16:00 and 2 sold at 16:05
            // still report a position of 2, at the line of the buy.
            if (static_cast<size_t>(f.instrument) == i && f.time < end) {
                quantity += f.side * f.quantity;
                line = f.line;
            }
        }
        // The margin absorbs the rounding of fractional quantities: 0.1 + 0.2 - 0.3 is not exactly
        // 0.
        if (std::fabs(quantity) > 1e-9 && !bars.empty()) {
            warnings.push_back(
                fills + std::to_string(line) + ": a position of " + shortestNumber(quantity) +
                symbolOf(i) + " is still open after the last bar (" +
                setup.instruments[i].barsWritten + " line " + std::to_string(bars.back().line) +
                "); nothing prices it after that bar");
        }
    }
    return warnings;
}

// Builds setup and tables as locals and moves them into the scenario at the very end. The order of
// the reads matters: account and startBalance come before the copied accounts, and symbols are
// tied to instruments before fills and bars are used together.
void loadTrades(const nlohmann::json& value, const JsonPlace& place, Scenario& scenario) {
    requireObject(value, place);
    checkMembers(value, place,
                 {"account", "accounts", "startBalance", "tickSize", "tickValue",
                  "commissionPerSide", "fills", "bars", "instruments", "timeZone", "dateFormat",
                  "barsDateFormat", "decimalComma", "comment"});
    TradesSetup setup;
    setup.scenarioWritten = genericUtf8FromPath(scenario.file.filename());
    if (!value.contains("account")) {
        place.member("account").fail("the trade account's name");
    }
    setup.account = readString(value.at("account"), place.member("account"));
    if (setup.account.empty()) {
        place.member("account").fail("the trade account's name");
    }
    setup.startBalance = positiveNumber(value, place, "startBalance");
    if (value.contains("accounts")) {
        setup.copies = readCopiedAccounts(value.at("accounts"), place.member("accounts"), setup);
    }
    if (value.contains("timeZone")) {
        const std::string written = readString(value.at("timeZone"), place.member("timeZone"));
        // An alias is read as the listed zone of its clock, and named so from here on.
        const int32_t index = zoneIndexByNameOrAlias(written);
        // An unknown name is kept as written and then turned down by zoneRuleForName, which also
        // refuses a listed zone without a rule.
        setup.timeZone = index >= 0 ? hostZones[static_cast<size_t>(index)].name : written;
        if (!zoneRuleForName(setup.timeZone, setup.zoneRule)) {
            place.member("timeZone")
                .fail(
                    "a zone name that veskar-sim zones lists, such as "
                    "America/New_York, " +
                    unknownZoneText(written));
        }
    }
    setup.dateOrder = dateOrderOf(value, place, "dateFormat", DateOrder::Iso);
    // Has to follow dateFormat, which is its fallback: one field covers both tables unless the
    // bars are written differently.
    setup.barsDateOrder = dateOrderOf(value, place, "barsDateFormat", setup.dateOrder);
    if (value.contains("decimalComma")) {
        setup.decimalComma = readBool(value.at("decimalComma"), place.member("decimalComma"));
    }
    tableFile(value, place, "fills", scenario, setup.fills, setup.fillsName, setup.fillsWritten);
    if (value.contains("instruments")) {
        for (const char* field : {"tickSize", "tickValue", "commissionPerSide", "bars"}) {
            if (value.contains(field)) {
                place.member(field).fail(
                    "no tickSize, tickValue, commissionPerSide or bars beside \"instruments\" "
                    "(each instrument has its own)");
            }
        }
        const JsonPlace at = place.member("instruments");
        const nlohmann::json& list = requireObject(value.at("instruments"), at);
        if (list.empty()) {
            at.fail("an object of one or more symbols");
        }
        std::vector<std::string> order = instrumentOrder(scenario);
        // The written order is used only if it has as many keys as the parsed object. Otherwise
        // the sorted keys of that object serve, so no entry is lost.
        if (order.size() != list.size()) {
            order.clear();
            for (const auto& item : list.items()) {
                order.push_back(item.key());
            }
        }
        for (const std::string& symbol : order) {
            const JsonPlace entry = at.member(symbol);
            requireObject(list.at(symbol), entry);
            checkMembers(list.at(symbol), entry,
                         {"tickSize", "tickValue", "commissionPerSide", "bars", "comment"});
            setup.instruments.push_back(readInstrument(list.at(symbol), entry, scenario));
            setup.instruments.back().symbol = symbol;
            setup.instruments.back().entry = symbol;
        }
    } else {
        setup.instruments.push_back(readInstrument(value, place, scenario));
    }

    // One set of options serves the fills and the bars; only the date order is switched in
    // between.
    TableOptions options;
    options.zoneRule = setup.zoneRule;
    options.zoneName = setup.timeZone;
    options.missingZone = setup.timeZone.empty() ? scenario.fileName : std::string();
    options.dateOrder = setup.dateOrder;
    options.decimalComma = setup.decimalComma;
    options.account = setup.account;
    FillsTable fills = readFills(setup.fills, setup.fillsName, options);
    // The table has rows, but for other accounts only. Going on would play no fill at all, so the
    // run stops and names the accounts found. A table with no rows of other accounts is not
    // stopped by this check.
    if (fills.accountColumn && fills.fills.empty() && !fills.otherAccounts.empty()) {
        std::vector<std::string> found;
        for (const auto& [name, count] : fills.otherAccounts) {
            found.push_back(name);
        }
        throw ScenarioError(setup.fillsName, "",
                            "expected rows of account " + setup.account +
                                " in the account column (found " + listOf(found) + ")");
    }
    TradesTables tables;
    tables.otherAccounts = std::move(fills.otherAccounts);
    // Symbols of the fills to instruments.
    const bool named = value.contains("instruments");
    // A plain block has one tick size, one tick value and one bars file, so it can price one
    // symbol only.
    if (!named && fills.symbols.size() > 1) {
        throw ScenarioError(setup.fillsName, "",
                            "expected one symbol, or an \"instruments\" entry for each in the "
                            "trades block (found " +
                                listOf(fills.symbols) + ")");
    }
    const std::vector<int32_t> instrumentOfSymbol =
        named ? matchInstruments(setup, fills.symbols, place.member("instruments"))
              : std::vector<int32_t>(fills.symbols.size(), 0);
    if (!named && fills.symbols.size() == 1) {
        setup.instruments[0].shown = fills.symbols[0];
    }
    // Without symbols there is no telling which of several instruments a fill belongs to. With a
    // single instrument the fills all go to it.
    if (named && fills.symbols.empty() && setup.instruments.size() > 1 && !fills.fills.empty()) {
        throw ScenarioError(setup.fillsName, "",
                            "expected a symbol column (Symbol, Contract or Instrument) naming "
                            "the instrument of each fill");
    }
    // Until here f.instrument is an index into fills.symbols; from here on it is one into
    // setup.instruments. TradesSteps and the warnings rely on the second meaning, so this loop
    // must run exactly once and before them.
    for (Fill& f : fills.fills) {
        f.instrument =
            fills.symbols.empty() ? 0 : instrumentOfSymbol[static_cast<size_t>(f.instrument)];
    }
    tables.fills = std::move(fills.fills);
    // Only now, as readFills above needed the date order of the fills.
    options.dateOrder = setup.barsDateOrder;
    // Read in the order of setup.instruments, so bars[i] belongs to instruments[i]; tickWarnings
    // and TradesSteps use one index for both.
    for (const Instrument& in : setup.instruments) {
        tables.bars.push_back(readBars(in.bars, in.barsName, options));
    }

    // One patch serves all the charts, with only the account name changed for each. Its tick
    // figures are those of instrument 0, whose price and position next() reports for the chart.
    ChartPatch chart;
    chart.tradeAccount = std::optional<std::string>(setup.account);
    chart.priceIncrement = setup.instruments[0].tickSize;
    chart.incrementValue = setup.instruments[0].tickValue;
    chart.position = PositionPatch{0.0, 0.0, 0.0, 0.0};
    if (!tables.bars[0].empty()) {
        // The same choice as in the TradesSteps constructor, so the chart opens at the price the
        // replay starts from.
        chart.price = tables.bars[0].front().open;
    } else {
        for (const Fill& f : tables.fills) {
            if (f.instrument == 0) {
                chart.price = f.price;
                break;
            }
        }
    }
    // The overview on the block's account, then a chart of each copied account.
    for (const CopiedAccount& played : playedAccounts(setup)) {
        chart.tradeAccount = std::optional<std::string>(played.name);
        // Charts are added in the order of playedAccounts, which TradesSteps uses too: Step.chart
        // is a position in that order.
        scenario.charts.push_back(chart);
        AccountPatch account;
        account.cashBalance = played.startBalance;
        account.openProfitLoss = 0.0;
        scenario.accounts.emplace_back(played.name, account);
    }
    // Played once dry: a figure the study cannot take stops the run before anything is played.
    TradesSteps dry(setup, tables, std::nullopt);
    // The steps are thrown away. What counts is that advance throws a ScenarioError as soon as an
    // amount goes out of bounds.
    for (Step s; dry.next(s);) {
    }
    // One step stands for the whole replay in the scenario's list, however many fills there are.
    Step trades;
    trades.kind = StepKind::Trades;
    trades.file = scenario.fileName;
    trades.path = "trades";
    scenario.steps.push_back(std::move(trades));
    // Moved last, as the charts and the dry run above still read both. Neither local may be used
    // below these lines.
    scenario.trades = std::move(setup);
    scenario.tradesTables = std::move(tables);
}

}  // namespace korvel::veskar::sim
