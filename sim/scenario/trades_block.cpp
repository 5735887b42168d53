// The "trades" block of a scenario: its fields, its tables read through the trades import, and
// the charts, accounts and the one Trades step it plays.
#include "scenario/trades_block.h"

#include <algorithm>
#include <fstream>
#include <sstream>

#include "host/host.h"
#include "host/zone_names.h"
#include "scenario/trades_steps.h"
#include "text/scenario_error.h"
#include "text/utf8_text.h"

namespace korvel::veskar::sim {

namespace {

// The rule text of a zone name of the host's list, as the study hands it to the host.
bool zoneRuleForName(const std::string& name, std::string& rule) {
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
    path = scenario.file.parent_path() / pathFromUtf8(name);
    display = genericUtf8FromPath(path);
    if (!std::filesystem::is_regular_file(path)) {
        place.member(field).fail("a CSV file next to the scenario (" + display + " not found)");
    }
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
        if (!(in.commissionPerSide >= 0) || in.commissionPerSide >= 1e9) {
            place.member("commissionPerSide").fail("a number of 0 or more");
        }
    }
    tableFile(value, place, "bars", scenario, in.bars, in.barsName, in.barsWritten);
    in.place = place.path;
    return in;
}

// The key order of "instruments" as written (the parsed object is sorted by key).
std::vector<std::string> instrumentOrder(const Scenario& scenario) {
    std::ifstream in(scenario.file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    std::vector<std::string> keys;
    const nlohmann::ordered_json doc = nlohmann::ordered_json::parse(text.str(), nullptr, false);
    if (doc.is_object() && doc.contains("trades") && doc["trades"].contains("instruments")) {
        for (const auto& item : doc["trades"]["instruments"].items()) {
            keys.push_back(item.key());
        }
    }
    return keys;
}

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
        at.fail("YYYY-MM-DD, MM/DD/YYYY, DD/MM/YYYY or DD.MM.YYYY");
    }
    return it->second;
}

std::string joined(const std::vector<std::string>& names, const char* last) {
    std::string text;
    for (size_t i = 0; i < names.size(); ++i) {
        text += (i == 0 ? "" : (i + 1 == names.size() ? last : ", ")) + names[i];
    }
    return text;
}

// How the fills' symbols are matched to the block's "instruments" entries.
struct SymbolMatch {
    std::vector<int32_t> index;              // by symbol: its instrument, or -1
    std::vector<bool> used;                  // by instrument: matched
    std::vector<bool> rootOfMany;            // by instrument: the root of several symbols
    std::vector<std::string> rootOfSeveral;  // each such entry, as the error says it
};

// The entries named as the symbols are.
void matchByName(const TradesSetup& setup, const std::vector<std::string>& symbols,
                 SymbolMatch& match) {
    for (size_t s = 0; s < symbols.size(); ++s) {
        for (size_t i = 0; i < setup.instruments.size(); ++i) {
            if (setup.instruments[i].entry == symbols[s]) {
                match.index[s] = static_cast<int32_t>(i);
                match.used[i] = true;
            }
        }
    }
}

// An entry left that is the root symbol of one symbol left plays that symbol, as the notes say;
// the root of several plays none.
void matchByRoot(TradesSetup& setup, const std::vector<std::string>& symbols, const JsonPlace& at,
                 SymbolMatch& match) {
    for (size_t i = 0; i < setup.instruments.size(); ++i) {
        if (match.used[i]) {
            continue;
        }
        Instrument& in = setup.instruments[i];
        std::vector<size_t> rooted;
        for (size_t s = 0; s < symbols.size(); ++s) {
            if (match.index[s] < 0 && contractRoot(symbols[s]) == in.entry) {
                rooted.push_back(s);
            }
        }
        if (rooted.size() == 1) {
            match.index[rooted[0]] = static_cast<int32_t>(i);
            match.used[i] = true;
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
            match.rootOfMany[i] = true;
            match.rootOfSeveral.push_back(in.entry + " is the root symbol of " +
                                          joined(names, " and ") +
                                          ": give each an entry of its own");
        }
    }
}

// Stops the run at the first symbol without an entry, naming the symbols from there on that
// have none and the entries that match no symbol.
[[noreturn]] void failUnmatched(const TradesSetup& setup, const std::vector<std::string>& symbols,
                                size_t first, const SymbolMatch& match) {
    std::vector<std::string> missing, unmatched;
    for (size_t k = first; k < symbols.size(); ++k) {
        if (match.index[k] < 0) {
            missing.push_back(symbols[k].empty() ? std::string("(blank)") : symbols[k]);
        }
    }
    for (size_t i = 0; i < setup.instruments.size(); ++i) {
        if (!match.used[i] && !match.rootOfMany[i]) {
            unmatched.push_back(setup.instruments[i].entry);
        }
    }
    std::string text = "expected an \"instruments\" entry for every symbol (found " +
                       listOf(symbols) + "; no entry for " + joined(missing, " and ");
    if (!unmatched.empty()) {
        text += "; " + joined(unmatched, " and ") +
                (unmatched.size() == 1 ? " matches" : " match") + " no symbol of the fills";
    }
    for (const std::string& r : match.rootOfSeveral) {
        text += "; " + r;
    }
    throw ScenarioError(setup.fillsName, "", text + ")");
}

// The instrument of each fills' symbol: the entry of its name, else the one entry named by its
// root symbol (MES for MESZ6), which is then said in warnings.txt. A symbol without an entry
// stops the run, with the entries that match no symbol.
std::vector<int32_t> matchInstruments(TradesSetup& setup, const std::vector<std::string>& symbols,
                                      const JsonPlace& at) {
    SymbolMatch match{std::vector<int32_t>(symbols.size(), -1),
                      std::vector<bool>(setup.instruments.size(), false),
                      std::vector<bool>(setup.instruments.size(), false),
                      {}};
    matchByName(setup, symbols, match);
    matchByRoot(setup, symbols, at, match);
    for (size_t s = 0; s < symbols.size(); ++s) {
        if (match.index[s] < 0) {
            failUnmatched(setup, symbols, s, match);
        }
        setup.instruments[static_cast<size_t>(match.index[s])].shown = symbols[s];
    }
    return match.index;
}

// The block's "accounts": names, or objects of a name with the copier's start balance and
// size factor. Each becomes a chart of its own, and the overview's input joins the names by
// ";", so a name holding one, or blanks the list's reader would trim, is refused.
std::vector<CopiedAccount> readCopiedAccounts(const nlohmann::json& value, const JsonPlace& place,
                                              const TradesSetup& setup) {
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
            if (entry.contains("sizeFactor")) {
                account.sizeFactor = positiveNumber(entry, fields, "sizeFactor");
            }
        }
        accounts.push_back(std::move(account));
    }
    return accounts;
}

// The block's account, its start balance and the accounts it copies the fills to.
void readBlockAccounts(const nlohmann::json& value, const JsonPlace& place, TradesSetup& setup) {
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
}

// The zone of the tables' wall-clock times, and how they write dates and decimals.
void readTableForms(const nlohmann::json& value, const JsonPlace& place, TradesSetup& setup) {
    if (value.contains("timeZone")) {
        const std::string written = readString(value.at("timeZone"), place.member("timeZone"));
        // An alias is read as the listed zone of its clock, and named so from here on.
        const int32_t index = zoneIndexByNameOrAlias(written);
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
    setup.barsDateOrder = dateOrderOf(value, place, "barsDateFormat", setup.dateOrder);
    if (value.contains("decimalComma")) {
        setup.decimalComma = readBool(value.at("decimalComma"), place.member("decimalComma"));
    }
}

// The contract of a plain block, or each "instruments" entry in the order the file writes them.
void readInstruments(const nlohmann::json& value, const JsonPlace& place, const Scenario& scenario,
                     TradesSetup& setup) {
    if (!value.contains("instruments")) {
        setup.instruments.push_back(readInstrument(value, place, scenario));
        return;
    }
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
}

TableOptions tableOptionsOf(const TradesSetup& setup, const Scenario& scenario) {
    TableOptions options;
    options.zoneRule = setup.zoneRule;
    options.zoneName = setup.timeZone;
    options.missingZone = setup.timeZone.empty() ? scenario.fileName : std::string();
    options.dateOrder = setup.dateOrder;
    options.decimalComma = setup.decimalComma;
    options.account = setup.account;
    return options;
}

// The fills of the block's account; a table whose account column names only others stops the
// run.
FillsTable readAccountFills(const TradesSetup& setup, const TableOptions& options) {
    FillsTable fills = readFills(setup.fills, setup.fillsName, options);
    if (fills.accountColumn && fills.fills.empty() && !fills.otherAccounts.empty()) {
        std::vector<std::string> found;
        for (const auto& [name, count] : fills.otherAccounts) {
            found.push_back(name);
        }
        throw ScenarioError(setup.fillsName, "",
                            "expected rows of account " + setup.account +
                                " in the account column (found " + listOf(found) + ")");
    }
    return fills;
}

// Puts each fill on the instrument of its symbol: one symbol for a plain block, an entry for
// each with "instruments".
void assignInstruments(bool named, const JsonPlace& place, TradesSetup& setup, FillsTable& fills) {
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
    if (named && fills.symbols.empty() && setup.instruments.size() > 1 && !fills.fills.empty()) {
        throw ScenarioError(setup.fillsName, "",
                            "expected a symbol column (Symbol, Contract or Instrument) naming "
                            "the instrument of each fill");
    }
    for (Fill& f : fills.fills) {
        f.instrument =
            fills.symbols.empty() ? 0 : instrumentOfSymbol[static_cast<size_t>(f.instrument)];
    }
}

// The fills of the block's account, each on its instrument, and each instrument's bars.
TradesTables readTables(const nlohmann::json& value, const JsonPlace& place,
                        const Scenario& scenario, TradesSetup& setup) {
    TableOptions options = tableOptionsOf(setup, scenario);
    FillsTable fills = readAccountFills(setup, options);
    TradesTables tables;
    tables.otherAccounts = std::move(fills.otherAccounts);
    assignInstruments(value.contains("instruments"), place, setup, fills);
    tables.fills = std::move(fills.fills);
    options.dateOrder = setup.barsDateOrder;
    for (const Instrument& in : setup.instruments) {
        tables.bars.push_back(readBars(in.bars, in.barsName, options));
    }
    return tables;
}

// The overview chart on the block's account and a chart for each copied account, each account
// at its start balance, and the one step that plays the tables.
void addChartsAndStep(const TradesSetup& setup, const TradesTables& tables, Scenario& scenario) {
    ChartPatch chart;
    chart.tradeAccount = std::optional<std::string>(setup.account);
    chart.priceIncrement = setup.instruments[0].tickSize;
    chart.incrementValue = setup.instruments[0].tickValue;
    chart.position = PositionPatch{0.0, 0.0, 0.0, 0.0};
    if (!tables.bars[0].empty()) {
        chart.price = tables.bars[0].front().open;
    } else {
        for (const Fill& f : tables.fills) {
            if (f.instrument == 0) {
                chart.price = f.price;
                break;
            }
        }
    }
    for (const CopiedAccount& played : playedAccounts(setup)) {
        chart.tradeAccount = std::optional<std::string>(played.name);
        scenario.charts.push_back(chart);
        AccountPatch account;
        account.cashBalance = played.startBalance;
        account.openProfitLoss = 0.0;
        scenario.accounts.emplace_back(played.name, account);
    }
    Step trades;
    trades.kind = StepKind::Trades;
    trades.file = scenario.fileName;
    trades.path = "trades";
    scenario.steps.push_back(std::move(trades));
}

}  // namespace

void loadTrades(const nlohmann::json& value, const JsonPlace& place, Scenario& scenario) {
    requireObject(value, place);
    checkMembers(value, place,
                 {"account", "accounts", "startBalance", "tickSize", "tickValue",
                  "commissionPerSide", "fills", "bars", "instruments", "timeZone", "dateFormat",
                  "barsDateFormat", "decimalComma", "comment"});
    TradesSetup setup;
    setup.scenarioWritten = genericUtf8FromPath(scenario.file.filename());
    readBlockAccounts(value, place, setup);
    readTableForms(value, place, setup);
    tableFile(value, place, "fills", scenario, setup.fills, setup.fillsName, setup.fillsWritten);
    readInstruments(value, place, scenario, setup);
    TradesTables tables = readTables(value, place, scenario, setup);
    // Played once dry: a figure the study cannot take stops the run before anything is played.
    TradesSteps dry(setup, tables, std::nullopt);
    for (Step s; dry.next(s);) {
    }
    addChartsAndStep(setup, tables, scenario);
    scenario.trades = std::move(setup);
    scenario.tradesTables = std::move(tables);
}

}  // namespace korvel::veskar::sim
