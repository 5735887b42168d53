// One-line texts of recorded drawing operations.
#include <cstdio>
#include <string_view>

#include "host/host.h"

namespace korvel::veskar::sim {

namespace {

// Turns a recorded drawing operation into one line: the name, then its arguments in an order
// chosen by that name, with colours in hex and texts in quotes. Quotes, backslashes and control
// characters are escaped so that a text can neither end its quotes early nor break the line. Bytes
// from 0x80 up pass unchanged, which keeps UTF-8 readable.
std::string quoted(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (u < 0x20 || u == 0x7F) {
            char buffer[8];
            std::snprintf(buffer, sizeof buffer, "\\x%02X", u);
            out += buffer;
        } else {
            out += c;
        }
    }
    out += '"';
    return out;
}

std::string colour(int64_t value) {
    char buffer[24];
    // Cut to 32 bits so that a negative value is not shown with 16 digits. Six digits are the
    // minimum: 255 gives 0x0000FF.
    std::snprintf(buffer, sizeof buffer, "0x%06llX",
                  static_cast<unsigned long long>(value) & 0xFFFFFFFFULL);
    return buffer;
}

}  // namespace

std::string DrawOp::describe() const {
    std::string line = name;
    // A missing argument reads as 0, so a short record still gives a full line.
    const auto arg = [&](size_t i) { return i < ints.size() ? ints[i] : 0; };
    const auto number = [&](size_t i) { line += ' ' + std::to_string(arg(i)); };
    const std::string_view op = name;
    if (op == "fillRectangle") {
        for (size_t i = 0; i < 4; ++i) {
            number(i);
        }
        line += ' ' + colour(arg(4));
    } else if (op == "drawEllipse") {
        for (size_t i = 0; i < 5; ++i) {
            number(i);
        }
        line += ' ' + colour(arg(5));
        number(6);
    } else if (op == "setTextColour") {
        line += ' ' + colour(arg(0));
    } else if (op == "selectFont") {
        line += ' ' + quoted(text);
        number(0);
        number(1);
        // Both or neither are written, so a number's place tells which it is.
        if (arg(2) != 0 || arg(3) != 0) {  // italic, underline: normally both 0
            number(2);
            number(3);
        }
    } else if (op == "drawTextAt") {
        number(0);
        number(1);
        line += ' ' + quoted(text);
    } else if (op == "measureTextExtent") {
        line += ' ' + quoted(text) + ' ' + quoted(font);
        number(0);
        number(1);
        // The measured width and height follow the arrow, apart from the arguments.
        line += " -> " + std::to_string(arg(2)) + ' ' + std::to_string(arg(3));
    } else {
        // Other operations list every integer in decimal, and a text only if there is one.
        for (size_t i = 0; i < ints.size(); ++i) {
            number(i);
        }
        if (!text.empty()) {
            line += ' ' + quoted(text);
        }
    }
    return line;
}

}  // namespace korvel::veskar::sim
