/*
 * Turns a scenario's JSON file into a Scenario, checking structure and field types on the way.
 * parseFile runs the text through DocumentBuilder, which builds the document and refuses repeated
 * keys, overlarge numbers and too deep nesting. loadScenario then walks the document with the read
 * functions, passing a JsonPlace along with each value so that a failure can name its path. Charts
 * are read before steps, because a step's chart index is checked against the number of charts. A
 * mismatch throws ScenarioError, so a partly filled Scenario is not returned.
 */
#include "scenario/scenario_load.h"

#include <cerrno>
#include <fstream>
#include <optional>
#include <sstream>
#include <system_error>
#include <vector>

#include "host/host.h"
#include "scenario/csv_steps.h"
#include "scenario/json_fields.h"
#include "scenario/trades_block.h"
#include "text/scenario_error.h"
#include "text/utf8_text.h"

namespace korvel::veskar::sim {

namespace {

using nlohmann::json;

// Keys are not matched against registered inputs here; each setting keeps its file and path so
// that a later failure can still name its place. A json object iterates in sorted key order, so
// "10" comes before "4" whatever order the file has.
void readInputs(const json& value, const JsonPlace& place, std::vector<InputSetting>& out) {
    requireObject(value, place);
    for (auto it = value.begin(); it != value.end(); ++it) {
        JsonPlace at = place.member(it.key());
        out.push_back(InputSetting{it.key(), it.value(), at.file, at.path, {}});
    }
}

PositionPatch readPosition(const json& value, const JsonPlace& place) {
    requireObject(value, place);
    checkMembers(value, place,
                 {"quantity", "openProfitLoss", "closedProfitLoss", "dailyProfitLoss"});
    PositionPatch p;
    // A missing field leaves its optional unset, which is not the same as 0. An explicit null does
    // not count as missing and fails in readNumber.
    auto field = [&](const char* name, std::optional<double>& target) {
        if (value.contains(name)) {
            target = readNumber(value.at(name), place.member(name));
        }
    };
    field("quantity", p.quantity);
    field("openProfitLoss", p.openProfitLoss);
    field("closedProfitLoss", p.closedProfitLoss);
    field("dailyProfitLoss", p.dailyProfitLoss);
    return p;
}

// The checks go from shape to meaning: four elements, each a whole number from 0 to 100000, then
// the order of the edges, then the picture limit. [10, 20, 10, 80] passes the first two and fails
// on the order because left equals right, so an accepted area is at least one pixel wide and high.
std::array<int32_t, 4> readArea(const json& value, const JsonPlace& place) {
    const char* expected =
        "[left, top, right, bottom] in pixels with left < right and top < bottom";
    if (!value.is_array() || value.size() != 4) {
        place.fail(expected);
    }
    std::array<int32_t, 4> a{};
    for (size_t i = 0; i < 4; ++i) {
        a[i] = readInteger(value[i], place.index(i), 0, 100000);
    }
    if (a[0] >= a[2] || a[1] >= a[3]) {
        place.fail(expected);
    }
    // Testing right and bottom is enough, since left and top are known to be smaller by now.
    if (a[2] > kLargestPictureSide || a[3] > kLargestPictureSide) {
        const std::string largest = std::to_string(kLargestPictureSide);
        place.fail("right and bottom of at most " + largest +
                   " pixels (panel.png is right x bottom pixels, at most " + largest + " x " +
                   largest + "); an area of " + std::to_string(a[2]) + " x " +
                   std::to_string(a[3]) + " is too large");
    }
    return a;
}

// Reads the chart fields present in an object (a chart definition or a step).
void readChartFields(const json& value, const JsonPlace& place, ChartPatch& patch) {
    // This field has three states: absent leaves the outer optional unset, null sets it to an
    // empty inner optional, and a text fills both. A single optional could not tell "leave as it
    // is" from "no account".
    if (value.contains("tradeAccount")) {
        patch.tradeAccount =
            readOptionalText(value.at("tradeAccount"), place.member("tradeAccount"));
    }
    if (value.contains("tradingSimulated")) {
        patch.tradingSimulated =
            readBool(value.at("tradingSimulated"), place.member("tradingSimulated"));
    }
    if (value.contains("priceIncrement")) {
        patch.priceIncrement =
            readNumber(value.at("priceIncrement"), place.member("priceIncrement"));
    }
    if (value.contains("incrementValue")) {
        patch.incrementValue =
            readNumber(value.at("incrementValue"), place.member("incrementValue"));
    }
    if (value.contains("area")) {
        patch.area = readArea(value.at("area"), place.member("area"));
    }
    if (value.contains("barCount")) {
        patch.barCount = readInteger(value.at("barCount"), place.member("barCount"), 0, 1000000);
    }
    if (value.contains("price")) {
        patch.price = readNumber(value.at("price"), place.member("price"));
    }
    if (value.contains("position")) {
        const json& p = value.at("position");
        if (p.is_null()) {
            patch.removePosition = true;
        } else {
            patch.position = readPosition(p, place.member("position"));
        }
    }
    if (value.contains("inputs")) {
        readInputs(value.at("inputs"), place.member("inputs"), patch.inputs);
    }
}

AccountPatch readAccount(const json& value, const JsonPlace& place) {
    AccountPatch a;
    // null has to be handled before requireObject, which would refuse it. Steps may use it to
    // remove an account; loadScenario turns it down for the top-level accounts.
    if (value.is_null()) {
        a.remove = true;
        return a;
    }
    requireObject(value, place);
    checkMembers(value, place, {"cashBalance", "openProfitLoss", "simulated", "label"});
    if (value.contains("cashBalance")) {
        a.cashBalance = readNumber(value.at("cashBalance"), place.member("cashBalance"));
    }
    if (value.contains("openProfitLoss")) {
        a.openProfitLoss = readNumber(value.at("openProfitLoss"), place.member("openProfitLoss"));
    }
    if (value.contains("simulated")) {
        a.simulated = readBool(value.at("simulated"), place.member("simulated"));
    }
    if (value.contains("label")) {
        a.label = readOptionalText(value.at("label"), place.member("label"));
    }
    return a;
}

std::vector<std::pair<std::string, AccountPatch>> readAccounts(const json& value,
                                                               const JsonPlace& place) {
    requireObject(value, place);
    std::vector<std::pair<std::string, AccountPatch>> out;
    for (auto it = value.begin(); it != value.end(); ++it) {
        if (it.key().empty()) {
            place.member(it.key()).fail("a non-empty account name");
        }
        out.emplace_back(it.key(), readAccount(it.value(), place.member(it.key())));
    }
    return out;
}

ChartPatch readChart(const json& value, const JsonPlace& place) {
    requireObject(value, place);
    checkMembers(value, place,
                 {"tradeAccount", "tradingSimulated", "priceIncrement", "incrementValue", "area",
                  "barCount", "price", "inputs", "position", "comment"});
    ChartPatch patch;
    readChartFields(value, place, patch);
    if (patch.position) {
        // A chart's position starts flat: fields left out are 0.
        PositionPatch& p = *patch.position;
        // Only unset fields are filled, so {"quantity": 2} becomes quantity 2 and three zeros.
        // readStep calls readChartFields directly and skips this, so fields left out in a step
        // stay unset.
        for (std::optional<double>* f :
             {&p.quantity, &p.openProfitLoss, &p.closedProfitLoss, &p.dailyProfitLoss}) {
            if (!*f) {
                *f = 0.0;
            }
        }
    }
    return patch;
}

// A "comment" may stand beside the field; another member is reported under its own path, so
// {"restart": true, "calls": 2} fails at calls.
void requireSpecialAlone(const json& value, const JsonPlace& place, const char* name) {
    for (auto it = value.begin(); it != value.end(); ++it) {
        if (it.key() != name && it.key() != "comment") {
            place.member(it.key()).fail(std::string("no other field in a \"") + name + "\" step");
        }
    }
}

// A "restart" or "paint" step, when the object is one: the field alone, true.
bool readSpecialStep(const json& value, const JsonPlace& place, std::vector<Step>& out) {
    // "restart" is tried first, so an object with both fields fails at "paint" as an extra field.
    // A value of false is refused too, not taken as "no such step".
    for (const char* special : {"restart", "paint"}) {
        if (value.contains(special)) {
            requireSpecialAlone(value, place, special);
            if (!readBool(value.at(special), place.member(special))) {
                place.member(special).fail("true");
            }
            Step s;
            // The first letter is enough to tell these two names apart; a further name in the list
            // above would need a fuller comparison.
            s.kind = special[0] == 'r' ? StepKind::Restart : StepKind::Paint;
            s.file = place.file;
            s.path = place.path;
            out.push_back(std::move(s));
            return true;
        }
    }
    return false;
}

// A "csv" step: the table next to the scenario, read through once.
void readCsvStep(const json& value, const JsonPlace& place, const Scenario& scenario,
                 std::vector<Step>& out) {
    requireSpecialAlone(value, place, "csv");
    std::string name = readString(value.at("csv"), place.member("csv"));
    // The name is resolved against the scenario's folder, not the working directory: runs/a.json
    // naming t.csv looks for runs/t.csv.
    std::filesystem::path path = scenario.file.parent_path() / pathFromUtf8(name);
    std::string display = genericUtf8FromPath(scenario.file.parent_path() / pathFromUtf8(name));
    if (!std::filesystem::is_regular_file(path)) {
        place.member("csv").fail("a CSV file next to the scenario (" + display + " not found)");
    }
    out.push_back(checkCsvSteps(path, display, static_cast<int32_t>(scenario.charts.size())));
}

// The "chart" of a step: an index, or "all" (nullopt).
std::optional<int32_t> readStepChart(const json& c, const JsonPlace& place, int32_t chartCount) {
    if (c.is_string() && c.get<std::string>() == "all") {
        return std::nullopt;
    }
    // Stricter than readInteger: 1.0 is refused as well as 1.5. With two charts 0 and 1 pass,
    // while -1 and 2 fail. Comparing as int64_t before narrowing means 4294967296 is refused
    // instead of wrapping to 0.
    if (!c.is_number_integer() || c.get<int64_t>() < 0 || c.get<int64_t>() >= chartCount) {
        place.fail("a chart index from 0 to " + std::to_string(chartCount - 1) + " or \"all\"");
    }
    return c.get<int32_t>();
}

void readStep(const json& value, const JsonPlace& place, const Scenario& scenario,
              std::vector<Step>& out) {
    requireObject(value, place);
    // Restart, paint and csv steps must be picked out first, because their fields are not in the
    // list that checkMembers accepts below.
    if (readSpecialStep(value, place, out)) {
        return;
    }
    if (value.contains("csv")) {
        readCsvStep(value, place, scenario, out);
        return;
    }
    checkMembers(value, place,
                 {"chart", "at", "advance", "accounts", "inputs", "calls", "tradeAccount",
                  "tradingSimulated", "priceIncrement", "incrementValue", "area", "barCount",
                  "price", "position", "comment"});
    Step s;
    s.file = place.file;
    s.path = place.path;
    // Without "chart" the step keeps the default of chart 0; "all" replaces it with nullopt.
    if (value.contains("chart")) {
        s.chart = readStepChart(value.at("chart"), place.member("chart"),
                                static_cast<int32_t>(scenario.charts.size()));
    }
    if (value.contains("at")) {
        s.at = readDateTime(value.at("at"), place.member("at"));
    }
    if (value.contains("advance")) {
        s.advanceMicros = readAdvance(value.at("advance"), place.member("advance"));
    }
    if (value.contains("calls")) {
        s.calls = readInteger(value.at("calls"), place.member("calls"), 0, 10000000);
    }
    if (value.contains("accounts")) {
        s.accounts = readAccounts(value.at("accounts"), place.member("accounts"));
    }
    readChartFields(value, place, s.chartPatch);
    out.push_back(std::move(s));
}

// Line and column (from 1) of a byte offset (from 0), columns counted in bytes.
std::string lineAndColumn(const std::string& text, size_t offset) {
    size_t line = 1;
    size_t column = 1;
    for (size_t i = 0; i < offset && i < text.size(); ++i) {
        if (text[i] == '\n') {
            ++line;
            column = 1;
        } else {
            ++column;
        }
    }
    return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

// The deepest nesting of arrays and objects a scenario may have, the document itself counted:
// far beyond any scenario, and shallow enough that the places of the open values (each a JSON
// path as long as its depth) stay small.
constexpr size_t kDeepestNesting = 256;

// The offset of the "[" or "{" that opens the given level (from 1), in a text that is JSON up
// to there; the text's size when no such bracket is found.
size_t offsetOfLevel(const std::string& text, size_t level) {
    // Brackets inside strings must not count: for {"a[":[1]} and level 2 the scan passes over the
    // one in the key and returns 6. Skipping the character after a backslash keeps an escaped
    // quote from ending the string early.
    size_t depth = 0;
    bool inString = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\') {
                ++i;
            } else if (c == '"') {
                inString = false;
            }
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth == level) {
                return i;
            }
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return text.size();
}

// The parser's own words after its prefix: "[json.exception.parse_error.101] parse error at
// line 1, column 13: syntax error while parsing value - unexpected end of input; ...".
std::string parserReason(const std::string& what) {
    // A text without the separator gives an empty reason, and parse_error then leaves out the
    // parentheses.
    const size_t dash = what.find(" - ");
    return dash == std::string::npos ? std::string() : what.substr(dash + 3);
}

// Builds the document as json::parse does, knowing the JSON path of each value on the way, so
// that what the parser itself would let through or fail on without a place is refused with one:
// a key given twice in an object (the parser keeps the last) and a number beyond a double.
class DocumentBuilder final : public nlohmann::json_sax<json> {
  public:
    DocumentBuilder(const std::string& fileName, const std::string& content)
        : fileName_(fileName), content_(content) {}

    json document;
    std::optional<ScenarioError> error;

    bool null() override { return put(nullptr); }
    bool boolean(bool value) override { return put(value); }
    bool number_integer(number_integer_t value) override { return put(value); }
    bool number_unsigned(number_unsigned_t value) override { return put(value); }
    bool number_float(number_float_t value, const string_t&) override { return put(value); }
    bool string(string_t& value) override { return put(std::move(value)); }
    bool binary(binary_t& value) override { return put(json::binary(std::move(value))); }
    bool start_object(std::size_t) override { return open(json::object()); }
    bool start_array(std::size_t) override { return open(json::array()); }
    bool end_object() override { return close(); }
    bool end_array() override { return close(); }

    bool key(string_t& name) override {
        Open& object = open_.back();
        // An earlier member of the same name has already been placed when its key comes again, so
        // contains finds it. Returning false ends the parse. An accepted name is kept in the Open
        // entry, where here and place look it up once the value arrives.
        if (object.value->contains(name)) {
            error.emplace(fileName_, object.place.member(name).path,
                          "expected each field once in an object (it is given twice)");
            return false;
        }
        object.key = std::move(name);
        return true;
    }

    bool parse_error(std::size_t position, const std::string& token,
                     const nlohmann::detail::exception& e) override {
        // The structure around such a number is intact, so here() can name its path; a syntax
        // error gets a line and column instead.
        if (e.id == 406) {
            // A number the parser reads as infinite: 1e400.
            error.emplace(fileName_, here().path,
                          "expected a number from -1.7976931348623157e308 to "
                          "1.7976931348623157e308, not " +
                              token);
            return false;
        }
        // position counts from 1 and points at the character the parser stopped on.
        const size_t offset = position > 0 ? position - 1 : 0;
        const std::string reason = parserReason(e.what());
        error.emplace(fileName_, "",
                      "expected JSON, syntax error at " + lineAndColumn(content_, offset) +
                          (reason.empty() ? "" : " (" + reason + ")"));
        return false;
    }

  private:
    // One entry for each container still being read, outermost first. value points into document,
    // so the builder must not be copied or moved while entries are open.
    struct Open {
        json* value;
        JsonPlace place;
        std::string key;  // of the member being read, in an object
    };

    // Where the next value goes.
    JsonPlace here() const {
        if (open_.empty()) {
            return JsonPlace{fileName_, ""};
        }
        const Open& parent = open_.back();
        return parent.value->is_object() ? parent.place.member(parent.key)
                                         : parent.place.index(parent.value->size());
    }

    // Places value and returns where it landed; a container's own element stays where it is
    // while it is open (an object's members never move, and an array only grows at its end).
    json* place(json&& value) {
        if (open_.empty()) {
            document = std::move(value);
            return &document;
        }
        Open& parent = open_.back();
        if (parent.value->is_object()) {
            // operator[] first inserts a null under the new key, then the value is moved into it.
            // key() has refused repeats by then, so no earlier value is overwritten.
            json& member = (*parent.value)[parent.key];
            member = std::move(value);
            return &member;
        }
        parent.value->push_back(std::move(value));
        return &parent.value->back();
    }

    bool put(json&& value) {
        place(std::move(value));
        return true;
    }

    bool open(json&& container) {
        // With 256 containers open, a 257th is refused before it is placed; plain values at the
        // deepest level still pass, since put has no such test. The position is found by scanning
        // the text again, a cost paid only on failure.
        if (open_.size() == kDeepestNesting) {
            const std::string deepest = std::to_string(kDeepestNesting);
            error.emplace(fileName_, "",
                          "expected arrays and objects nested at most " + deepest +
                              " levels deep, not " + std::to_string(kDeepestNesting + 1) + " at " +
                              lineAndColumn(content_, offsetOfLevel(content_, open_.size() + 1)));
            return false;
        }
        // The place must be taken before the container is placed: adding an array element raises
        // the parent's size, and here() would then give [1] instead of [0] for the first one.
        JsonPlace at = here();
        open_.push_back(Open{place(std::move(container)), std::move(at), {}});
        return true;
    }

    bool close() {
        open_.pop_back();
        return true;
    }

    // These are references, so the file name and text given to the constructor must outlive the
    // builder, as they do in parseFile.
    const std::string& fileName_;
    const std::string& content_;
    std::vector<Open> open_;
};

json parseFile(const std::filesystem::path& path, const std::string& fileName) {
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) {
        throw ScenarioError(fileName, "", "not found");
    }
    if (std::filesystem::is_directory(path, ec)) {
        throw ScenarioError(fileName, "", "is a folder, expected a scenario file");
    }
    // Cleared so that the message below cannot report an error number left by an earlier call.
    errno = 0;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw ScenarioError(fileName, "",
                            "cannot be read (" + std::generic_category().message(errno) + ")");
    }
    std::ostringstream text;
    text << in.rdbuf();
    const std::string content = text.str();
    DocumentBuilder builder(fileName, content);
    // The callbacks store their error and return false instead of throwing, so it is thrown here.
    // The plain message covers a stop that left no error behind.
    if (!json::sax_parse(content, &builder)) {
        if (builder.error) {
            throw *builder.error;
        }
        throw ScenarioError(fileName, "", "expected JSON");
    }
    // document is a member, not a local variable, so without std::move the return would copy the
    // whole tree.
    return std::move(builder.document);
}

}  // namespace

Scenario loadScenario(const std::string& fileName) {
    Scenario scenario;
    scenario.fileName = fileName;
    scenario.file = pathFromUtf8(fileName);
    json doc = parseFile(scenario.file, fileName);
    JsonPlace root{fileName, ""};
    if (!doc.is_object()) {
        root.fail("a JSON object with charts and steps");
    }
    // "name", "description" and "comment" are accepted but not read here, so their type is not
    // checked.
    checkMembers(
        doc, root,
        {"name", "description", "comment", "inputs", "charts", "accounts", "steps", "trades"});
    if (doc.contains("inputs")) {
        readInputs(doc.at("inputs"), root.member("inputs"), scenario.inputs);
    }
    if (doc.contains("trades")) {
        // A trades block excludes these three fields, and the early return below skips the checks
        // that would demand charts and steps. The top-level inputs are already in the scenario
        // when loadTrades receives it.
        for (const char* other : {"charts", "accounts", "steps"}) {
            if (doc.contains(other)) {
                root.member(other).fail("no charts, accounts or steps beside \"trades\"");
            }
        }
        loadTrades(doc.at("trades"), root.member("trades"), scenario);
        return scenario;
    }
    // One chart is the minimum: a step without "chart" addresses chart 0, so that index has to
    // exist.
    if (!doc.contains("charts") || !doc.at("charts").is_array() || doc.at("charts").empty()) {
        root.member("charts").fail("a list of one or more charts");
    }
    const json& charts = doc.at("charts");
    for (size_t i = 0; i < charts.size(); ++i) {
        scenario.charts.push_back(readChart(charts[i], root.member("charts").index(i)));
    }
    if (doc.contains("accounts")) {
        JsonPlace place = root.member("accounts");
        scenario.accounts = readAccounts(doc.at("accounts"), place);
        for (size_t i = 0; i < scenario.accounts.size(); ++i) {
            // readAccounts lets null through as a removal, so the top-level accounts need this
            // extra check.
            if (scenario.accounts[i].second.remove) {
                place.member(scenario.accounts[i].first).fail("an object");
            }
        }
    }
    // Unlike charts, the list of steps may be empty.
    if (!doc.contains("steps") || !doc.at("steps").is_array()) {
        root.member("steps").fail("a list of steps");
    }
    const json& steps = doc.at("steps");
    for (size_t i = 0; i < steps.size(); ++i) {
        // readStep takes the chart count and the scenario's folder from scenario while appending
        // to its steps, so file and charts must be complete by now. A step of any kind adds one
        // entry, in file order.
        readStep(steps[i], root.member("steps").index(i), scenario, scenario.steps);
    }
    return scenario;
}

}  // namespace korvel::veskar::sim
