// Cases of veskar-function-lengths, read with --max 5: a function named ...Long has six lines
// and is listed, one named ...Short has at most five and is not; so is the constructor of Holder
// (six lines) and operator== (six). Not compiled: read as text by the check's own test.
#include <string>

namespace korvel::cases {

int bracesInLiteralsLong() {
    const char* text = "} { \" }";
    const char brace = '}';
    const int thousand = 1'000;  // a digit separator, not a character
    return thousand + brace + text[0];
}

int commentsShort() {
    // }
    /* { */
    return 0;
}

// A brace in a preprocessor line is no block (and no formatting of its own).
// clang-format off
#define CASE_BRACE {
// clang-format on

struct Holder {
    Holder() : values_{1, 2}, more_{3} {
        values_[0] = 1;
        values_[1] = 2;
        more_[0] = 3;
        more_[0] += 1;
    }
    int inClassShort() const {
        int n = 0;
        n += values_[0];
        return n;
    }
    int inClassLong() const {
        int n = 0;
        n += values_[0];
        n += values_[1];
        return n;
    }
    int values_[2];
    int more_[1];
};

const auto lambdaKeptLong = [](int x) {
    if (x > 0) {
        return x;
    }
    return -x;
};

bool operator==(const Holder& a, const Holder& b) {
    const bool first = a.values_[0] == b.values_[0];
    const bool second = a.values_[1] == b.values_[1];
    const bool more = a.more_[0] == b.more_[0];
    return first && second && more;
}

const int kTable[] = {
    1,  // a table, not a function
    2,  //
    3,  //
    4,  //
    5,  //
};

}  // namespace korvel::cases
