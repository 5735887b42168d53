/*
 * Checks the text form of a stored record in both directions, from single values (money in
 * micro-units, integers, flags, escaped text) up to whole records, groups of records and a real
 * file on disk. Most tests start from one example record and its exact text, change one thing, and
 * compare the whole result, so a side effect on a neighbouring field shows up too. Refused input
 * is parsed into a record or variable holding a known value, which has to come back unchanged.
 * Further tests cover how two records of one account are merged, how urgently a change must be
 * saved, and that the output does not follow the process locale.
 */
#include "store/stored_values.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <initializer_list>
#include <limits>
#include <string>
#include <vector>

#include "format/format.h"
#include "platform/env.h"
#include "settings/account_name.h"
#include "settings/zone_rules.h"
#include "test_files.h"

namespace korvel::veskar {
namespace {

// Has to agree with exampleText field by field. The optional values (reset count, target values,
// session setting) stay at their defaults, so the text holds none of their keys. The money amounts
// are multiples of a quarter, which a double holds exactly, so comparing records with == is
// reliable here.
StoredValues exampleRecord() {
    StoredValues v;
    v.account = "TR-55021";
    v.initialised = true;
    v.tradeDay = 20436;
    v.accountSize = 50000;
    v.accountSizeFromBalance = false;
    v.sessionStartBalance = 50321.25;
    v.sessionStartEquity = 50321.25;
    v.sessionStartSource = SessionStartSource::RollOver;
    v.manualStartBalance = 0;
    v.highestEquity = 50780.5;
    v.highestClose = 50321.25;
    v.lastBalance = 50412.75;
    v.ledgerInitialised = false;
    v.ledgerBase = 0;
    v.ledgerCumulative = 0;
    v.levelAlerted[RuleId::DailyLoss] = 0;
    v.levelAlerted[RuleId::Drawdown] = 1;
    return v;
}

// Money is written in millionths: 50321.25 becomes 50321250000. Several tests rely on the layout:
// the version entry comes first and is 5 bytes long with its line feed, which substr(5) cuts off,
// and rdd comes last, which the cases for a missing key and a missing final separator use.
// Reordering or renaming a key here changes what those cases test.
const char* const exampleText =
    "v=1;\n"
    "acc=TR-55021;\n"
    "init=1;\n"
    "day=20436;\n"
    "size=50000000000;\n"
    "sizebal=0;\n"
    "dsb=50321250000;\n"
    "dse=50321250000;\n"
    "dss=0;\n"
    "manual=0;\n"
    "heq=50780500000;\n"
    "hcl=50321250000;\n"
    "last=50412750000;\n"
    "ledinit=0;\n"
    "ledbase=0;\n"
    "ledcum=0;\n"
    "rd=0;\n"
    "rdd=1;\n";

// A record that differs from the default in every field, to see that a rejection touches none.
StoredValues distinctiveRecord() {
    // Parse tests use this as the starting content of their output record. After a refusal it must
    // still be equal to a fresh copy; after a success none of these values may be left over, which
    // shows that the parser set the field rather than leaving what was there.
    StoredValues v;
    v.account = "untouched";
    v.initialised = true;
    v.tradeDay = -7;
    v.accountSize = 1.5;
    v.accountSizeFromBalance = true;
    v.sessionStartBalance = 2.5;
    v.sessionStartEquity = 3.5;
    v.sessionStartSource = SessionStartSource::Estimated;
    v.manualStartBalance = 4.5;
    v.highestEquity = 5.5;
    v.highestClose = 6.5;
    v.lastBalance = 7.5;
    v.ledgerInitialised = true;
    v.ledgerBase = 8.5;
    v.ledgerCumulative = 9.5;
    v.levelAlerted[RuleId::DailyLoss] = 3;
    v.levelAlerted[RuleId::Drawdown] = 2;
    return v;
}

// The example text with one entry's value replaced.
std::string exampleWith(const std::string& key, const std::string& value) {
    // The key must be one the example holds. For an absent key find gives npos, and npos + 1 wraps
    // round to 0, so the edit would land in the first lines of the text instead of failing.
    std::string text = exampleText;
    const std::string start = "\n" + key + "=";
    // The version is the first entry and has no line feed before it, so its position is given
    // directly. For other keys the leading line feed ties the match to the start of a line, as
    // "init=" is also the end of "ledinit="; the + 1 then steps over that line feed to the key
    // itself.
    std::size_t at = key == "v" ? 0 : text.find(start) + 1;
    const std::size_t valueStart = at + key.size() + 1;
    const std::size_t valueEnd = text.find(';', valueStart);
    // The old separator and the rest of the text are kept, so the value may hold bytes the writer
    // would escape. For instance, exampleWith("rdd", "3") ends in "rdd=3;" and a line feed.
    return text.substr(0, valueStart) + value + text.substr(valueEnd);
}

TEST(StoredValuesTest, ExampleRecordIsWrittenByteForByte) {
    // Compared with a fixed text rather than by a round trip: a key renamed in both the writer and
    // the reader would still round-trip, yet files already on disk would no longer load.
    EXPECT_EQ(serializeStoredValues(exampleRecord()), exampleText);

    StoredValues parsed;
    ASSERT_TRUE(parseStoredValues(exampleText, parsed));
    EXPECT_EQ(parsed, exampleRecord());
}

TEST(StoredValuesTest, DefaultRecord) {
    // Starts from a filled record, so a field the reset forgets would differ from a
    // default-constructed one.
    StoredValues v = distinctiveRecord();
    resetStoredValues(v);
    EXPECT_EQ(v, StoredValues{});
    EXPECT_TRUE(v.account.empty());
    EXPECT_EQ(serializeStoredValues(v),
              "v=1;\nacc=;\ninit=0;\nday=0;\nsize=0;\nsizebal=0;\ndsb=0;\ndse=0;\ndss=0;\n"
              "manual=0;\nheq=0;\nhcl=0;\nlast=0;\nledinit=0;\nledbase=0;\nledcum=0;\nrd=0;\n"
              "rdd=0;\n");
}

TEST(StoredValuesTest, MicroUnits) {
    // Amounts are rounded to the nearest millionth, with halves away from zero: 0.0000025 is 2.5
    // millionths and gives 3, its negative gives -3. Negative zero has no sign in the text. NaN,
    // the infinities and amounts outside the 64-bit range become "0": 1e20 would need 1e26
    // millionths, while 9e12 needs 9e18 and still fits below 2^63, about 9.22e18.
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {0, "0"},
        {-0.0, "0"},
        {50321.25, "50321250000"},
        {-1500, "-1500000000"},
        {0.0000025, "3"},
        {-0.0000025, "-3"},
        {0.0000004, "0"},
        {1e-300, "0"},
        {123456789.123456, "123456789123456"},
        {std::numeric_limits<double>::quiet_NaN(), "0"},
        {std::numeric_limits<double>::infinity(), "0"},
        {-std::numeric_limits<double>::infinity(), "0"},
        {1e20, "0"},
        {-1e20, "0"},
        // -2^63 micro-units is the lowest figure that has a text; 2^63 has none.
        {-9223372036854.775808, "-9223372036854775808"},
        {9223372036854.775808, "0"},
        {9e12, "9000000000000000000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(formatMicroUnits(c.value), c.text);
    }

    double out = 99;
    EXPECT_TRUE(parseMicroUnits("50321250000", out));
    EXPECT_EQ(out, 50321.25);
    EXPECT_TRUE(parseMicroUnits("-3", out));
    EXPECT_EQ(out, -0.000003);
    // The stored form is a whole number of millionths, so a decimal point or an exponent is
    // refused instead of being cut off at the first odd character. 9223372036854775808 is 2^63,
    // one more than a signed 64-bit integer holds.
    for (const char* bad : {"", "1.5", "1e6", "12a", "9223372036854775808", "0x10", "- 1"}) {
        SCOPED_TRACE(bad);
        out = 99;
        EXPECT_FALSE(parseMicroUnits(bad, out));
        EXPECT_EQ(out, 99);
    }
}

TEST(StoredValuesTest, Integers) {
    constexpr int64_t lo = std::numeric_limits<int64_t>::min();
    constexpr int64_t hi = std::numeric_limits<int64_t>::max();
    // White space, a single sign and leading zeros are accepted before the digits, but nothing may
    // follow them. Both limits are inclusive, and a number too large for 64 bits is refused, not
    // clamped to the limit.
    const struct {
        const char* text;
        int64_t minimum;
        int64_t maximum;
        bool ok;
        int64_t value;
    } cases[] = {
        {"0", lo, hi, true, 0},
        {"-42", lo, hi, true, -42},
        {"+1", lo, hi, true, 1},
        {" 1", lo, hi, true, 1},
        {"\t\n\v\f\r 7", lo, hi, true, 7},
        {"007", lo, hi, true, 7},
        {"9223372036854775807", lo, hi, true, hi},
        {"-9223372036854775808", lo, hi, true, lo},
        {"9223372036854775808", lo, hi, false, 0},
        {"-9223372036854775809", lo, hi, false, 0},
        {"99999999999999999999999", lo, hi, false, 0},
        {"", lo, hi, false, 0},
        {" ", lo, hi, false, 0},
        {"-", lo, hi, false, 0},
        {"+-1", lo, hi, false, 0},
        {"1 ", lo, hi, false, 0},
        {"1\r", lo, hi, false, 0},
        {"1.0", lo, hi, false, 0},
        {"1e3", lo, hi, false, 0},
        {"100000000", -100000000, 100000000, true, 100000000},
        {"-100000000", -100000000, 100000000, true, -100000000},
        {"100000001", -100000000, 100000000, false, 0},
        {"4", 0, 3, false, 0},
        {"-1", 0, 3, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // None of the accepted cases yields 12345, so finding it afterwards proves that a refused
        // text did not write to the output.
        int64_t out = 12345;
        EXPECT_EQ(parseStoredInteger(c.text, c.minimum, c.maximum, out), c.ok);
        EXPECT_EQ(out, c.ok ? c.value : 12345);
    }
}

TEST(StoredValuesTest, Flags) {
    bool out = false;
    EXPECT_TRUE(parseStoredFlag("1", out));
    EXPECT_TRUE(out);
    EXPECT_TRUE(parseStoredFlag("0", out));
    EXPECT_FALSE(out);
    // Stricter than the integer reader: a flag is exactly one character, 0 or 1. " 1" and "01"
    // would pass as integers but are refused here.
    for (const char* bad : {"", "true", " 1", "01", "1 ", "2", "-0"}) {
        SCOPED_TRACE(bad);
        // Set to true before each refusal, so a parser that cleared the flag before failing would
        // be noticed.
        out = true;
        EXPECT_FALSE(parseStoredFlag(bad, out));
        EXPECT_TRUE(out);
    }
}

TEST(StoredValuesTest, AccountEscaping) {
    // The separators ; and =, the percent sign, control bytes below 0x20 and 0x7F are written as %
    // and two upper-case hex digits. The percent sign has to be among them, or a name holding the
    // characters %41 would read back as A. Bytes from 0x80 up pass unchanged, so UTF-8 names stay
    // legible and invalid sequences survive as well. The case with a zero byte gives its length,
    // since a plain literal would end at that byte.
    const struct {
        std::string plain;
        std::string escaped;
    } cases[] = {
        {"a;b=c%", "a%3Bb%3Dc%25"},
        {"tab\there", "tab%09here"},
        {"line\nfeed\r", "line%0Afeed%0D"},
        {std::string("nul\0x", 5), "nul%00x"},
        {"\x1f\x7f", "%1F%7F"},
        {"K\xc3\xb6nto \x80\xff", "K\xc3\xb6nto \x80\xff"},
        {"plain-ASCII 123 +#&", "plain-ASCII 123 +#&"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.escaped);
        EXPECT_EQ(escapeStoredText(c.plain), c.escaped);
        std::string back;
        ASSERT_TRUE(unescapeStoredText(c.escaped, back));
        EXPECT_EQ(back, c.plain);
    }

    std::string out = "kept";
    // Reading is more lenient than writing: lower-case hex digits are accepted, and so are raw
    // bytes that the writer would have escaped.
    EXPECT_TRUE(unescapeStoredText("%2b%2B", out));
    EXPECT_EQ(out, "++");
    EXPECT_TRUE(unescapeStoredText("raw=\x01", out));  // raw bytes that writing would escape
    EXPECT_EQ(out, "raw=\x01");
    // Each percent sign needs two hex digits after it. In "x%%41" the first one is followed by
    // "%4", so it is refused; a doubled percent sign does not stand for one.
    for (const char* bad : {"%", "ab%4", "%G1", "%1G", "x%%41"}) {
        SCOPED_TRACE(bad);
        out = "kept";
        EXPECT_FALSE(unescapeStoredText(bad, out));
        EXPECT_EQ(out, "kept");
    }
}

TEST(StoredValuesTest, AcceptedVariants) {
    // These texts differ from what the writer produces but mean the same record, so a file that
    // was edited by hand or had its line ends converted still loads. The case without a final
    // separator depends on exampleText being a character pointer: string(pointer, n) keeps the
    // first n bytes, whereas string(string, n) would keep the part from position n on.
    const struct {
        const char* name;
        std::string text;
    } cases[] = {
        {"version with plus", exampleWith("v", "+1")},
        {"version after a space", exampleWith("v", " 1")},
        {"unknown key", std::string(exampleText) + "x=5;\n"},
        {"no final separator", std::string(exampleText, std::string(exampleText).size() - 2)},
        {"carriage return and line feed",
         [] {
             // Each carriage return ends up after a separator, so it belongs to the start of the
             // next segment and has to be skipped before the key. One placed before the semicolon
             // is part of the value and is refused, as the rejection test shows.
             std::string t;
             for (char c : std::string(exampleText)) {
                 if (c == '\n') {
                     t += "\r\n";
                 } else {
                     t += c;
                 }
             }
             return t;
         }()},
        {"empty segments and spaces", std::string(";;  ;\n") + exampleText + ";; \r\n;"},
        {"reversed order",
         "rdd=1;rd=0;ledcum=0;ledbase=0;ledinit=0;last=50412750000;hcl=50321250000;"
         "heq=50780500000;manual=0;dss=0;dse=50321250000;dsb=50321250000;sizebal=0;"
         "size=50000000000;day=20436;init=1;acc=TR-55021;v=1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StoredValues out = distinctiveRecord();
        ASSERT_TRUE(parseStoredValues(c.text, out));
        EXPECT_EQ(out, exampleRecord());
    }

    StoredValues out;
    // An entry is split at its first equals sign, so a raw one inside the value stays part of the
    // account name. The writer would have produced a%3Db.
    ASSERT_TRUE(parseStoredValues(exampleWith("acc", "a=b"), out));
    EXPECT_EQ(out.account, "a=b");
    ASSERT_TRUE(parseStoredValues(exampleWith("acc", ""), out));
    EXPECT_EQ(out.account, "");
    // The trade day's limits are inclusive at both ends; the rejection test takes the next day
    // beyond each of them.
    ASSERT_TRUE(parseStoredValues(exampleWith("day", "100000000"), out));
    EXPECT_EQ(out.tradeDay, 100000000);
    ASSERT_TRUE(parseStoredValues(exampleWith("day", "-100000000"), out));
    EXPECT_EQ(out.tradeDay, -100000000);
}

TEST(StoredValuesTest, EachRejectionLeavesTheRecordUntouched) {
    const std::string full = exampleText;
    // Parsing has to be all or nothing. Several of these texts are sound until their last entry,
    // such as a drawdown level of 4 in rdd, so a parser that filled the caller's record as it went
    // would have changed many fields before refusing.
    const struct {
        const char* reason;
        std::string text;
    } cases[] = {
        {"empty text", ""},
        {"segment without equals", full + "hello;\n"},
        {"stray segment between entries", "v=1;hello;" + full.substr(5)},
        {"empty key", full + "=5;\n"},
        {"missing key", full.substr(0, full.find("rdd="))},
        // Which of two values would be meant is unknown: neither is taken.
        {"key given twice", exampleWith("rdd", "3") + "rdd=1;\n"},
        {"optional key given twice", full + "tdays=3;\ntdays=0;\n"},
        {"missing version", full.substr(5)},
        {"version 2", exampleWith("v", "2")},
        {"version 1.0", exampleWith("v", "1.0")},
        {"empty version", exampleWith("v", "")},
        {"space before equals in version", "v =1;\n" + full.substr(5)},
        {"byte-order mark", "\xEF\xBB\xBF" + full},
        {"bad escape at end", exampleWith("acc", "abc%4")},
        {"bad escape digit", exampleWith("acc", "%G1")},
        {"flag word", exampleWith("init", "true")},
        {"flag with leading zero", exampleWith("ledinit", "01")},
        {"empty integer", exampleWith("dss", "")},
        {"stray character in money", exampleWith("heq", "50780500000x")},
        {"decimal point in money", exampleWith("size", "50000.0")},
        {"money overflow", exampleWith("last", "9223372036854775808")},
        {"carriage return inside value", exampleWith("dsb", "50321250000\r")},
        {"day above range", exampleWith("day", "100000001")},
        {"day below range", exampleWith("day", "-100000001")},
        {"source 4", exampleWith("dss", "4")},
        {"daily level -1", exampleWith("rd", "-1")},
        {"drawdown level 4", exampleWith("rdd", "4")},
        {"negative reset count", full + "resets=-1;\n"},
        {"reset count not a number", full + "resets=one;\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        StoredValues out = distinctiveRecord();
        EXPECT_FALSE(parseStoredValues(c.text, out));
        EXPECT_EQ(out, distinctiveRecord());
    }
}

TEST(StoredValuesTest, EveryKeyOfTheFirstFormatIsRequired) {
    // Texts with just these keys, such as the example, must load, and each of the keys must be
    // there. A key added to the format later therefore has to be optional with a default, as the
    // reset count and the target values are; making it required would refuse files that were
    // written without it.
    const std::string full = exampleText;
    for (const char* key :
         {"v", "acc", "init", "day", "size", "sizebal", "dsb", "dse", "dss", "manual", "heq", "hcl",
          "last", "ledinit", "ledbase", "ledcum", "rd", "rdd"}) {
        SCOPED_TRACE(key);
        const std::size_t at =
            std::string(key) == "v" ? 0 : full.find("\n" + std::string(key) + "=") + 1;
        // Removes one whole line, from the key up to and including its line feed. For rd that is
        // "rd=0;" with its line feed; the rdd line stays, since the search text contains the
        // equals sign.
        const std::string without = full.substr(0, at) + full.substr(full.find('\n', at) + 1);
        StoredValues out = distinctiveRecord();
        EXPECT_FALSE(parseStoredValues(without, out));
        EXPECT_EQ(out, distinctiveRecord());
    }
}

// Each value changed alone: how soon the change must reach the file.
TEST(StoredValuesTest, SaveUrgencyOfEachValue) {
    using U = SaveUrgency;
    // Must be constexpr: the lambdas in the table capture nothing, as they have to convert to
    // function pointers, and they can read a local double without capturing it only when it is a
    // constant expression.
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    // The comparison needs care in two places. A peak raised by 5e-8 needs no save, since
    // 50780.50000005 is written as the same 50780500000. A balance that became NaN does need one,
    // though a test such as "difference greater than a tolerance" is false for NaN and would miss
    // it.
    const struct {
        const char* name;
        void (*change)(StoredValues&);
        SaveUrgency urgency;
    } cases[] = {
        {"nothing", [](StoredValues&) {}, U::None},
        {"account", [](StoredValues& v) { v.account = "TR-55022"; }, U::AtOnce},
        {"initialised", [](StoredValues& v) { v.initialised = false; }, U::AtOnce},
        {"trade day", [](StoredValues& v) { v.tradeDay += 1; }, U::AtOnce},
        {"account size", [](StoredValues& v) { v.accountSize += 1; }, U::AtOnce},
        {"size from the balance", [](StoredValues& v) { v.accountSizeFromBalance = true; },
         U::None},
        {"session start balance", [](StoredValues& v) { v.sessionStartBalance += 1; }, U::AtOnce},
        {"session start equity", [](StoredValues& v) { v.sessionStartEquity += 1; }, U::Paced},
        {"session start source",
         [](StoredValues& v) { v.sessionStartSource = SessionStartSource::Estimated; }, U::None},
        {"entered start balance", [](StoredValues& v) { v.manualStartBalance = 1; }, U::Paced},
        {"highest equity", [](StoredValues& v) { v.highestEquity += 1; }, U::Paced},
        {"highest close", [](StoredValues& v) { v.highestClose += 1; }, U::AtOnce},
        {"last balance", [](StoredValues& v) { v.lastBalance += 1; }, U::Paced},
        {"ledger on", [](StoredValues& v) { v.ledgerInitialised = true; }, U::AtOnce},
        {"ledger base", [](StoredValues& v) { v.ledgerBase = 1; }, U::AtOnce},
        {"ledger cumulative", [](StoredValues& v) { v.ledgerCumulative = 1; }, U::AtOnce},
        {"daily level", [](StoredValues& v) { v.levelAlerted[RuleId::DailyLoss] = 1; }, U::AtOnce},
        {"drawdown level", [](StoredValues& v) { v.levelAlerted[RuleId::Drawdown] = 3; },
         U::AtOnce},
        {"a peak within 1e-7", [](StoredValues& v) { v.highestEquity += 5e-8; }, U::None},
        {"a balance that became NaN", [](StoredValues& v) { v.lastBalance = kNaN; }, U::Paced},
        {"paced and at once together",
         [](StoredValues& v) {
             // The most urgent change decides: the equity alone could wait, the close could not.
             v.highestEquity += 1;
             v.highestClose += 1;
         },
         U::AtOnce},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StoredValues after = exampleRecord();
        c.change(after);
        EXPECT_EQ(saveUrgency(exampleRecord(), after), c.urgency);
    }
}

TEST(StoredValuesTest, KeepMergedTakesTheSameDayWholeAndOnlyThePeaksOfAnother) {
    // The merged record gets values unlike the instance's own in a peak, a close, an alert level
    // and a balance, so it can be told which of them were taken over.
    StoredValues own = exampleRecord();
    StoredValues merged = own;
    merged.highestEquity = 60000;
    merged.highestClose = 59000;
    merged.levelAlerted[RuleId::DailyLoss] = 2;
    merged.lastBalance = 1;

    StoredValues sameDay = own;
    keepMerged(sameDay, merged);
    EXPECT_EQ(sameDay, merged);

    // Now the merged record is of the following day. Its peaks are still taken over, 60000 and
    // 59000, but the instance keeps its own trade day, start balance, last balance and alert
    // level.
    merged.tradeDay += 1;
    merged.sessionStartBalance = 2;
    StoredValues earlierDay = own;
    keepMerged(earlierDay, merged);
    StoredValues expected = own;
    expected.highestEquity = 60000;
    expected.highestClose = 59000;
    EXPECT_EQ(earlierDay, expected);
}

TEST(StoredValuesTest, RoundTripWithExtremeValues) {
    StoredValues extreme;
    // The zero byte is appended as a separate string, because a literal passed on its own would
    // end there and lose what follows.
    extreme.account = std::string("a;b=c%\t\n\x7f\x80\xff") + std::string(1, '\0') + "end";
    extreme.initialised = true;
    extreme.tradeDay = -100000000;
    // In millionths this is 8999999999999999, just below 2^53 (9007199254740992), so a double
    // holds the count exactly and the value can be expected back without any difference.
    extreme.accountSize = 8999999999.999999;
    extreme.accountSizeFromBalance = true;
    extreme.sessionStartBalance = -8999999999.999999;
    extreme.sessionStartEquity = 0.000001;
    extreme.sessionStartSource = SessionStartSource::Entered;
    extreme.manualStartBalance = -0.000001;
    extreme.highestEquity = 123456.789012;
    extreme.highestClose = 1e9;
    extreme.lastBalance = -1e9;
    extreme.ledgerInitialised = true;
    extreme.ledgerBase = 0.5;
    extreme.ledgerCumulative = -0.25;
    extreme.levelAlerted[RuleId::DailyLoss] = 3;
    extreme.levelAlerted[RuleId::Drawdown] = 3;

    StoredValues upper = extreme;
    upper.tradeDay = 100000000;
    upper.account.clear();

    for (const StoredValues& record : {exampleRecord(), extreme, upper, StoredValues{}}) {
        const std::string text = serializeStoredValues(record);
        SCOPED_TRACE(text);
        StoredValues back = distinctiveRecord();
        ASSERT_TRUE(parseStoredValues(text, back));
        EXPECT_EQ(back, record);
        // Writing the parsed record again must give the same bytes, so repeated loads and saves do
        // not make the figures drift.
        EXPECT_EQ(serializeStoredValues(back), text);
    }
}

TEST(StoredValuesTest, RoundTripRoundsToMicroUnits) {
    StoredValues v = exampleRecord();
    // 1.23456789 is 1234567.89 millionths, rounded to 1234568, and so comes back as 1.234568.
    v.highestEquity = 1.23456789;
    v.lastBalance = std::numeric_limits<double>::quiet_NaN();
    // formatMicroUnits alone would turn 1e20 into "0", so the limit has to be applied before the
    // amount is formatted.
    v.ledgerBase = 1e20;
    StoredValues back;
    ASSERT_TRUE(parseStoredValues(serializeStoredValues(v), back));
    EXPECT_EQ(back.highestEquity, 1.234568);
    EXPECT_EQ(back.lastBalance, 0);
    // Beyond what the load takes, at its bound (no longer 0, which a load took for a balance).
    EXPECT_EQ(back.ledgerBase, 2e12);
}

TEST(StoredValuesTest, Merge) {
    StoredValues own = exampleRecord();
    own.highestEquity = 51000;
    own.highestClose = 50500;
    own.levelAlerted[RuleId::DailyLoss] = 1;
    own.levelAlerted[RuleId::Drawdown] = 2;

    // The file is higher in equity and the daily level, and lower in the close and the drawdown
    // level, so taking one side whole would fail. The balances and the size get small odd values
    // that would stand out if they were copied.
    StoredValues file = own;
    file.highestEquity = 52000;
    file.highestClose = 50000;
    file.levelAlerted[RuleId::DailyLoss] = 3;
    file.levelAlerted[RuleId::Drawdown] = 0;
    file.lastBalance = 1;
    file.sessionStartBalance = 2;
    file.accountSize = 3;

    // On the same day each peak and level takes the higher side: 52000 over 51000, close 50500
    // over 50000, levels 3 and 2. Peaks outlive the day, so an earlier record still raises the
    // equity but not the levels. A record that is not initialised or belongs to another account
    // contributes nothing. A NaN peak in the file is passed over on its own, and the daily level
    // of that file still counts.
    const struct {
        const char* name;
        StoredValues file;
        double highestEquity;
        double highestClose;
        int32_t daily;
        int32_t drawdown;
    } cases[] = {
        {"same day", file, 52000, 50500, 3, 2},
        {"earlier day keeps alert levels",
         [&] {
             StoredValues f = file;
             f.tradeDay -= 1;
             return f;
         }(),
         52000, 50500, 1, 2},
        {"file not initialised",
         [&] {
             StoredValues f = file;
             f.initialised = false;
             return f;
         }(),
         51000, 50500, 1, 2},
        {"other account",
         [&] {
             StoredValues f = file;
             f.account = "TR-55022";
             return f;
         }(),
         51000, 50500, 1, 2},
        {"nan in file",
         [&] {
             StoredValues f = file;
             f.highestEquity = std::numeric_limits<double>::quiet_NaN();
             return f;
         }(),
         51000, 50500, 3, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StoredValues merged = own;
        mergeStoredValues(merged, c.file);
        StoredValues expected = own;
        expected.highestEquity = c.highestEquity;
        expected.highestClose = c.highestClose;
        expected.levelAlerted[RuleId::DailyLoss] = c.daily;
        expected.levelAlerted[RuleId::Drawdown] = c.drawdown;
        EXPECT_EQ(merged, expected);  // no other field follows the file
    }

    // A later trade day in the file is not moved back: its day-scoped values stay (its last
    // balance too: a balance of an earlier day is never that day's close), with the higher peaks
    // of both; what the day does not scope stays the instance's own, and an entered start
    // balance only with a later day it was applied on.
    StoredValues later = file;
    later.tradeDay += 1;
    later.sessionStartEquity = 4;
    later.sessionStartSource = SessionStartSource::Entered;
    later.manualStartBalance = 5;
    StoredValues merged = own;
    mergeStoredValues(merged, later);
    StoredValues expected = own;
    expected.tradeDay = later.tradeDay;
    expected.sessionStartBalance = 2;
    expected.sessionStartEquity = 4;
    expected.sessionStartSource = SessionStartSource::Entered;
    expected.lastBalance = 1;
    expected.levelAlerted[RuleId::DailyLoss] = 3;
    // On a later day the levels are replaced and not raised to the higher one, so the drawdown
    // level falls from 2 to 0. The file's account size of 3 is not expected here, as the day does
    // not scope it.
    expected.levelAlerted[RuleId::Drawdown] = 0;
    expected.highestEquity = 52000;
    expected.highestClose = 50500;
    EXPECT_EQ(merged, expected);
    // The entered balance of 5 was left out above because the file's day for it was still the
    // default. With that day set to the file's trade day, the balance and its day are taken
    // together.
    later.manualDay = later.tradeDay;
    merged = own;
    mergeStoredValues(merged, later);
    EXPECT_EQ(merged.manualStartBalance, 5);
    EXPECT_EQ(merged.manualDay, later.tradeDay);

    // A NaN on the instance's own side is not replaced by the file's 50000, while the other peak
    // still merges. NaN is not equal to itself, so the record cannot be compared whole here and
    // the two fields are checked singly.
    StoredValues nanOwn = own;
    nanOwn.highestClose = std::numeric_limits<double>::quiet_NaN();
    mergeStoredValues(nanOwn, file);
    EXPECT_TRUE(std::isnan(nanOwn.highestClose));
    EXPECT_EQ(nanOwn.highestEquity, 52000);
}

// The reset count is written only once there has been a reset, so every other file stays as
// before; a file with a higher count replaces the instance's values whole, one with a lower
// count is left out of the merge.
TEST(StoredValuesTest, ResetCountIsOptionalAndDecidesTheMerge) {
    StoredValues afterReset = exampleRecord();
    afterReset.resetCount = 2;
    const std::string text = serializeStoredValues(afterReset);
    EXPECT_EQ(text, std::string(exampleText) + "resets=2;\n");
    StoredValues parsed;
    ASSERT_TRUE(parseStoredValues(text, parsed));
    EXPECT_EQ(parsed, afterReset);
    ASSERT_TRUE(parseStoredValues(exampleText, parsed));
    EXPECT_EQ(parsed.resetCount, 0);

    // Given a higher peak, a higher alert level and a lower reset count. An ordinary merge would
    // carry the peak of 52000 into the newer record and so undo the reset.
    StoredValues older = exampleRecord();
    older.highestEquity = 52000;
    older.tradeDay -= 1;
    older.levelAlerted[RuleId::DailyLoss] = 3;
    older.resetCount = 1;

    StoredValues own = older;
    // Replacing the values whole also lowers them: the highest equity goes from 52000 down to
    // 50780.5, which no merge by the higher value could do.
    mergeStoredValues(own, afterReset);
    EXPECT_EQ(own, afterReset);

    own = afterReset;
    mergeStoredValues(own, older);
    EXPECT_EQ(own, afterReset);
}

// The targets' values are optional keys after the reset count: written only away from their
// defaults, in the table's order, and a file without them reads them as their defaults.
TEST(StoredValuesTest, TargetValuesAreOptionalKeys) {
    StoredValues counted = exampleRecord();
    counted.tradingDaysCounted = 9;
    counted.tradedToday = true;
    counted.bestDay = 1500.25;
    counted.targetAlerted = true;
    counted.raiseAlertedToday = true;
    const std::string text = serializeStoredValues(counted);
    EXPECT_EQ(text,
              std::string(exampleText) + "tdays=9;\ntday=1;\nbest=1500250000;\ntgt=1;\ntgr=1;\n");
    StoredValues parsed;
    ASSERT_TRUE(parseStoredValues(text, parsed));
    EXPECT_EQ(parsed, counted);
    ASSERT_TRUE(parseStoredValues(exampleText, parsed));
    EXPECT_EQ(parsed, exampleRecord());

    // Each optional key is left out on its own: one value away from its default does not bring the
    // other target keys into the file.
    StoredValues one = exampleRecord();
    one.bestDay = 700;
    EXPECT_EQ(serializeStoredValues(one), std::string(exampleText) + "best=700000000;\n");

    // The day count takes 0 to 100000 inclusive. The other texts show that optional keys follow
    // the same rules as required ones, so a bad value in one refuses the whole record; the key is
    // not simply ignored.
    for (const char* bad : {"tdays=100001;", "tdays=-1;", "tday=2;", "best=1.5;", "tgt=yes;"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(parseStoredValues(std::string(exampleText) + bad + "\n", parsed));
    }
    EXPECT_TRUE(parseStoredValues(std::string(exampleText) + "tdays=100000;\n", parsed));
    // Each is saved at once: they change a handful of times a day.
    for (auto change : std::initializer_list<void (*)(StoredValues&)>{
             [](StoredValues& v) { v.tradingDaysCounted = 1; },
             [](StoredValues& v) { v.tradedToday = true; }, [](StoredValues& v) { v.bestDay = 1; },
             [](StoredValues& v) { v.targetAlerted = true; },
             [](StoredValues& v) { v.raiseAlertedToday = true; }}) {
        StoredValues after = exampleRecord();
        change(after);
        EXPECT_EQ(saveUrgency(exampleRecord(), after), SaveUrgency::AtOnce);
    }
}

// The counts and the best day take the higher value, the alert once given stays given; the
// day's flags are set when either side's is on the same day, and a later day's are taken.
TEST(StoredValuesTest, TargetValuesMerge) {
    struct Case {
        const char* name;
        int64_t fileDay;  // relative to the instance's trade day
        StoredValues file;
        int32_t days;
        double best;
        bool alerted, traded, raiseAlerted;
    };
    auto with = [](int32_t days, double best, bool alerted, bool traded, bool raised) {
        StoredValues v = exampleRecord();
        v.tradingDaysCounted = days;
        v.bestDay = best;
        v.targetAlerted = alerted;
        v.tradedToday = traded;
        v.raiseAlertedToday = raised;
        return v;
    };
    // The instance's own: 4 days, best 800, alerted, not traded today, raise told today.
    const StoredValues own = with(4, 800, true, false, true);
    // Two kinds of value are mixed here. Days counted, best day and the target alert run across
    // days, so a file of an earlier day still raises the best day from 800 to 1000. The flags for
    // trading and the raise alert belong to one day: the earlier file's traded flag is ignored,
    // and the later file's unset raise flag clears the instance's set one.
    const Case cases[] = {
        {"same day, file higher", 0, with(5, 900, false, true, false), 5, 900, true, true, true},
        {"same day, file lower", 0, with(3, 700, false, false, false), 4, 800, true, false, true},
        {"file a day later", 1, with(5, 600, false, false, false), 5, 800, true, false, false},
        {"file a day earlier", -1, with(2, 1000, true, true, false), 4, 1000, true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StoredValues file = c.file;
        // Each file record starts on the example's day, so the case's offset is applied before the
        // merge.
        file.tradeDay = own.tradeDay + c.fileDay;
        StoredValues merged = own;
        mergeStoredValues(merged, file);
        EXPECT_EQ(merged.tradingDaysCounted, c.days);
        EXPECT_EQ(merged.bestDay, c.best);
        EXPECT_EQ(merged.targetAlerted, c.alerted);
        EXPECT_EQ(merged.tradedToday, c.traded);
        EXPECT_EQ(merged.raiseAlertedToday, c.raiseAlerted);
    }
}

// The session setting is written only away from the reset input's default, so a file without it
// reads as made under the default. A record of another setting is another group's: a day of it
// began elsewhere, so none of its day values are folded in, on the same day or a later one.
TEST(StoredValuesTest, SessionSettingIsAnOptionalValueOfTheDay) {
    StoredValues newYork = exampleRecord();
    // 64800 is seconds after midnight, 18:00. The texts below fix the limits: the time must stay
    // under 86400, the second number runs up to 28, and exactly two numbers are needed.
    newYork.session = {TimeOfDay{64800}, 7};
    const std::string text = serializeStoredValues(newYork);
    EXPECT_EQ(text, std::string(exampleText) + "reset=64800,7;\n");
    StoredValues parsed;
    ASSERT_TRUE(parseStoredValues(text, parsed));
    EXPECT_EQ(parsed, newYork);
    ASSERT_TRUE(parseStoredValues(exampleText, parsed));
    EXPECT_EQ(parsed.session, SessionSetting{});
    EXPECT_TRUE(parseStoredValues(std::string(exampleText) + "reset=0,28;\n", parsed));
    for (const char* bad : {"reset=86400,6;", "reset=-1,6;", "reset=61200,29;", "reset=61200;",
                            "reset=61200,6,1;", "reset=,6;"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(parseStoredValues(std::string(exampleText) + bad + "\n", parsed));
    }
    // Set with the trade day, and saved with it.
    EXPECT_EQ(saveUrgency(exampleRecord(), newYork), SaveUrgency::None);

    // Account and trade day agree and just the session setting differs. The file's peak of 51000
    // is taken, as peaks are not tied to a day, but its start balance and its alert level of 3 are
    // not.
    StoredValues own = exampleRecord();
    own.levelAlerted[RuleId::DailyLoss] = 1;
    StoredValues file = newYork;
    file.sessionStartBalance = 50000;
    file.levelAlerted[RuleId::DailyLoss] = 3;
    file.highestEquity = 51000;
    StoredValues merged = own;
    mergeStoredValues(merged, file);
    StoredValues expected = own;
    expected.highestEquity = 51000;
    EXPECT_EQ(merged, expected);

    // With equal settings a later day would bring its day values along. Here the expected record
    // is the same as before, with the instance's own trade day.
    file.tradeDay += 1;
    merged = own;
    mergeStoredValues(merged, file);
    EXPECT_EQ(merged, expected);
}

// A value beyond what the load takes is written at the end it passed: the file always reads back.
TEST(StoredValuesTest, EveryValueIsWrittenWithinWhatItsLoadTakes) {
    using Change = void (*)(StoredValues&);
    // Each row sets one field past its limit and names what the file should hold instead. The
    // reader refuses a whole file for a single value out of range, so writing such a value as it
    // is would lose the rest of the record at the next load.
    const struct {
        const char* name;
        Change beyond;
        Change written;
    } cases[] = {
        {"account size", [](StoredValues& v) { v.accountSize = 1e13; },
         [](StoredValues& v) { v.accountSize = 2e12; }},
        {"session start balance below", [](StoredValues& v) { v.sessionStartBalance = -1e13; },
         [](StoredValues& v) { v.sessionStartBalance = -2e12; }},
        {"session start equity", [](StoredValues& v) { v.sessionStartEquity = 5e12; },
         [](StoredValues& v) { v.sessionStartEquity = 4e12; }},
        {"entered start balance", [](StoredValues& v) { v.manualStartBalance = 3e12; },
         [](StoredValues& v) { v.manualStartBalance = 2e12; }},
        {"highest equity", [](StoredValues& v) { v.highestEquity = 9.3e12; },
         [](StoredValues& v) { v.highestEquity = 4e12; }},
        {"highest close", [](StoredValues& v) { v.highestClose = 1e20; },
         [](StoredValues& v) { v.highestClose = 2e12; }},
        {"last balance", [](StoredValues& v) { v.lastBalance = 2.5e12; },
         [](StoredValues& v) { v.lastBalance = 2e12; }},
        {"ledger base", [](StoredValues& v) { v.ledgerBase = 7e12; },
         [](StoredValues& v) { v.ledgerBase = 2e12; }},
        {"ledger figure", [](StoredValues& v) { v.ledgerCumulative = -7e12; },
         [](StoredValues& v) { v.ledgerCumulative = -2e12; }},
        {"best day", [](StoredValues& v) { v.bestDay = 9.2e12; },
         [](StoredValues& v) { v.bestDay = 4e12; }},
        {"trade day", [](StoredValues& v) { v.tradeDay = 106751991; },
         [](StoredValues& v) { v.tradeDay = 100000000; }},
        {"trade day below", [](StoredValues& v) { v.tradeDay = -106751991; },
         [](StoredValues& v) { v.tradeDay = -100000000; }},
        {"reset count", [](StoredValues& v) { v.resetCount = 1000000001; },
         [](StoredValues& v) { v.resetCount = kMostResets; }},
        {"days counted", [](StoredValues& v) { v.tradingDaysCounted = 2000000000; },
         [](StoredValues& v) { v.tradingDaysCounted = kMostCountedDays; }},
        {"time of the last balance", [](StoredValues& v) { v.lastAt = 9223372036854; },
         [](StoredValues& v) { v.lastAt = kMostSessionSeconds; }},
        {"time of the close", [](StoredValues& v) { v.closeAt = -9223372036854; },
         [](StoredValues& v) { v.closeAt = -kMostSessionSeconds; }},
        {"day of the entered start", [](StoredValues& v) { v.manualDay = 106751991; },
         [](StoredValues& v) { v.manualDay = 100000000; }},
        {"day counted through", [](StoredValues& v) { v.countedThrough = -106751991; },
         [](StoredValues& v) { v.countedThrough = -100000000; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StoredValues beyond = exampleRecord();
        c.beyond(beyond);
        // Both records come from the same example, so comparing them whole also shows that
        // limiting one value leaves the others as they were.
        StoredValues written = exampleRecord();
        c.written(written);
        std::vector<StoredValues> groups;
        ASSERT_TRUE(parseStoredGroups(serializeStoredGroups({beyond}, true), groups));
        ASSERT_EQ(groups.size(), 1u);
        EXPECT_EQ(groups.front(), written);
    }
}

// Every value at its longest text, every optional key written, in every group, with the longest
// account name of bytes the file escapes (3 bytes each): the largest file the study can write
// is read whole by the load.
TEST(StoredValuesTest, TheLargestFileIsReadWholeAndParsesBack) {
    StoredValues v;
    // Each semicolon is written as %3B, so the name takes three bytes in the file for each of its
    // own.
    v.account = std::string(kMostAccountNameBytes, ';');
    v.initialised = true;
    v.tradeDay = -100000000;
    // The negative limit is the longer text: -2e12 is written as a minus sign and 19 digits. The
    // same holds for the other amounts, days and times set to their lower limit here.
    v.accountSize = -2e12;
    v.accountSizeFromBalance = true;
    v.sessionStartBalance = -2e12;
    v.sessionStartEquity = -4e12;
    v.sessionStartSource = SessionStartSource::Entered;
    v.manualStartBalance = -2e12;
    v.highestEquity = -4e12;
    v.highestClose = -2e12;
    v.lastBalance = -2e12;
    v.ledgerInitialised = true;
    v.ledgerBase = -2e12;
    v.ledgerCumulative = -2e12;
    for (const RuleId rule : {RuleId::DailyLoss, RuleId::Drawdown}) {
        v.levelAlerted[rule] = 3;
        v.alertShort[rule] = 3;
        v.lineShort[rule] = 3;
    }
    for (const RuleId rule : kRuleIds) {
        // The largest unsigned 32-bit number, ten digits long.
        v.ruleKeys[rule] = 4294967295u;
    }
    v.resetCount = kMostResets;
    v.tradingDaysCounted = kMostCountedDays;
    v.tradedToday = true;
    v.bestDay = -4e12;
    v.targetAlerted = true;
    v.raiseAlertedToday = true;
    v.session = {TimeOfDay{86399}, static_cast<int32_t>(zoneRuleTable.size()) - 1};
    v.lastAt = -kMostSessionSeconds;
    v.closeAt = -kMostSessionSeconds;
    v.manualDay = -100000000;
    v.countedThrough = -100000000;
    v.source = 2147483647;
    const std::vector<StoredValues> groups(kMostStoredGroups, v);

    const std::string text = serializeStoredGroups(groups, true);
    // The limit the load has to respect. A new key, a wider range or more groups all lengthen this
    // text, so a value added to the record should be given its longest form above, or this check
    // no longer covers the worst case.
    EXPECT_LE(text.size(), kMostReadBytes);
    testing::ScratchFolder scratch("veskar-largest-");
    const std::string path = testing::utf8Of(scratch.path() / "largest.state");
    // Goes through a real file, since the read limit applies to reading from disk and not to
    // parsing. Comparing the bytes read with the text shows that nothing was cut off.
    ASSERT_TRUE(writeFileReplacing(defaultEnv(), path, text));
    std::string read;
    ASSERT_TRUE(defaultEnv().readWholeFile(path, read));
    EXPECT_EQ(read, text);
    std::vector<StoredValues> parsed;
    ASSERT_TRUE(parseStoredGroups(read, parsed));
    EXPECT_EQ(parsed, groups);
    // Puts the size in the test report, where the distance to the limit can be followed.
    RecordProperty("bytes", static_cast<int>(text.size()));
}

// The text format and the money text must not follow the process locale.
TEST(StoredValuesTest, OutputIgnoresTheProcessLocale) {
    const std::string before = serializeStoredValues(exampleRecord());
    const std::string money = formatMoney(-1234567.891);
    const std::string micro = formatMicroUnits(-50321.25);

    // The same locale has different names on different systems, so several are tried. setlocale
    // returns null for a name it does not know and leaves the current locale as it was.
    const char* chosen = nullptr;
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "de_DE", "German_Germany.1252"}) {
        chosen = std::setlocale(LC_ALL, name);
        if (chosen != nullptr) {
            break;
        }
    }
    if (chosen == nullptr) {
        std::setlocale(LC_ALL, "C");
        GTEST_SKIP() << "no locale with a decimal comma is installed";
    }
    // Has to be read while the locale is in force, as localeconv describes the current one.
    const bool decimalComma = std::string(std::localeconv()->decimal_point) == ",";

    // Results are just collected here and checked after the locale is set back. The locale belongs
    // to the whole process, and a failed ASSERT returns from the test at once, which would leave
    // later tests running under the changed one.
    const std::string during = serializeStoredValues(exampleRecord());
    const std::string moneyDuring = formatMoney(-1234567.891);
    const std::string microDuring = formatMicroUnits(-50321.25);
    StoredValues parsed;
    const bool parsedOk = parseStoredValues(exampleText, parsed);
    std::setlocale(LC_ALL, "C");

    // Without a decimal comma in the chosen locale, the equal outputs below would prove nothing.
    EXPECT_TRUE(decimalComma);
    EXPECT_EQ(during, before);
    EXPECT_EQ(moneyDuring, money);
    EXPECT_EQ(moneyDuring, "-1,234,567.89");
    EXPECT_EQ(microDuring, micro);
    EXPECT_EQ(microDuring, "-50321250000");
    ASSERT_TRUE(parsedOk);
    EXPECT_EQ(parsed, exampleRecord());
}

}  // namespace
}  // namespace korvel::veskar
