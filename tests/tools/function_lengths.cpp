// Lists the functions of the C++ sources below some folders that are longer than a limit, from
// the first line of their declaration to their closing brace, and fails when one of them is not
// on the list of the long functions still allowed, or when one on the list is no longer long
// (so that the list only shrinks).
//
// veskar-function-lengths --root DIR --max LINES [--allowed FILE] FOLDER...
//
// FOLDERs are relative to DIR. The allowed list holds a line per function: its file relative to
// DIR and its name as this tool prints it ("src/panel/render_panel.cpp renderPanel"); "#" starts
// a comment. The sources are read as text, not compiled: comments, literals and preprocessor
// lines are passed over, and a block of code at namespace or class scope whose declaration holds
// a parenthesis is a function (so is a lambda kept in a variable there). A function's lambdas and
// local classes are lines of its own.
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Function {
    std::string file;  // relative to the root, with "/"
    std::string name;
    size_t firstLine = 0;
    size_t lastLine = 0;
    size_t lines() const { return lastLine - firstLine + 1; }
};

bool isWordChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_';
}

std::string trimmed(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t\n");
    if (first == std::string::npos) {
        return "";
    }
    return text.substr(first, text.find_last_not_of(" \t\n") - first + 1);
}

// --- the code without comments, literals and preprocessor lines -------------------------------

// Blanks out source[from, to) into out, keeping its line breaks.
void blankOut(const std::string& source, size_t from, size_t to, std::string& out) {
    for (size_t i = from; i < to && i < source.size(); ++i) {
        out += source[i] == '\n' ? '\n' : ' ';
    }
}

// The end of a preprocessor line that starts at i, past its continuations.
size_t preprocessorEnd(const std::string& source, size_t i) {
    while (i < source.size() && source[i] != '\n') {
        i += source[i] == '\\' ? 2 : 1;
    }
    return std::min(i, source.size());
}

// The "'" at i separates digits ("250'000"): the word it stands in starts with a digit.
bool isDigitSeparator(const std::string& source, size_t i) {
    if (i == 0 || !isWordChar(source[i - 1])) {
        return false;
    }
    size_t start = i;
    while (start > 0 && (isWordChar(source[start - 1]) || source[start - 1] == '\'')) {
        --start;
    }
    return std::isdigit(static_cast<unsigned char>(source[start])) != 0;
}

// A raw string literal begins at the quote at i: R"delimiter( ... )delimiter".
bool isRawString(const std::string& source, size_t i) {
    if (i == 0 || source[i - 1] != 'R') {
        return false;
    }
    size_t start = i - 1;
    while (start > 0 && isWordChar(source[start - 1])) {
        --start;
    }
    const std::string prefix = source.substr(start, i - start);
    return prefix == "R" || prefix == "u8R" || prefix == "uR" || prefix == "UR" || prefix == "LR";
}

size_t rawStringEnd(const std::string& source, size_t i) {
    const size_t open = source.find('(', i);
    if (open == std::string::npos) {
        return source.size();
    }
    // Built up in place: GCC 12 at -O3 takes ")" + text for an overlapping copy.
    std::string close(1, ')');
    close.append(source, i + 1, open - i - 1).push_back('"');
    const size_t found = source.find(close, open);
    return found == std::string::npos ? source.size() : found + close.size();
}

// The end of a string or character literal whose opening quote is at i.
size_t quotedEnd(const std::string& source, size_t i) {
    const char quote = source[i];
    size_t end = i + 1;
    while (end < source.size() && source[end] != quote && source[end] != '\n') {
        end += source[end] == '\\' ? 2 : 1;
    }
    return std::min(end + 1, source.size());
}

// The source with comments, preprocessor lines and the insides of literals blanked out and its
// line breaks kept: what is left are the tokens that shape the code, on their own lines.
std::string codeOnly(const std::string& source) {
    std::string out;
    out.reserve(source.size());
    bool lineStart = true;  // only blanks so far on this line
    size_t i = 0;
    while (i < source.size()) {
        const char c = source[i];
        const std::string two = source.substr(i, 2);
        size_t end = i + 1;
        if (lineStart && c == '#') {
            end = preprocessorEnd(source, i);
        } else if (two == "//") {
            end = std::min(source.find('\n', i), source.size());
        } else if (two == "/*") {
            const size_t close = source.find("*/", i + 2);
            end = close == std::string::npos ? source.size() : close + 2;
        } else if (c == '"' && isRawString(source, i)) {
            end = rawStringEnd(source, i);
        } else if (c == '"' || (c == '\'' && !isDigitSeparator(source, i))) {
            end = quotedEnd(source, i);
        } else {
            out += c;
            lineStart = c == '\n' || (lineStart && (c == ' ' || c == '\t'));
            ++i;
            continue;
        }
        blankOut(source, i, end, out);
        lineStart = out.back() == '\n';
        i = end;
    }
    return out;
}

// --- declarations and their blocks ------------------------------------------------------------

// What a brace at namespace or class scope opens.
enum class Block { Scope, Function, Other };

// A declaration's text past "template <...>", "inline" and "export".
std::string pastPrefixes(const std::string& header) {
    std::string text = trimmed(header);
    for (bool more = true; more;) {
        more = false;
        if (text.rfind("template", 0) == 0) {
            int depth = 0;
            size_t i = 8;
            for (; i < text.size(); ++i) {
                depth += text[i] == '<' ? 1 : text[i] == '>' ? -1 : 0;
                if (depth == 0 && text[i] == '>') {
                    break;
                }
            }
            text = trimmed(text.substr(std::min(i + 1, text.size())));
            more = true;
        }
        for (const std::string word : {"inline ", "export "}) {
            if (text.rfind(word, 0) == 0) {
                text = trimmed(text.substr(word.size()));
                more = true;
            }
        }
    }
    return text;
}

std::string firstWord(const std::string& text) {
    size_t end = 0;
    while (end < text.size() && isWordChar(text[end])) {
        ++end;
    }
    return text.substr(0, end);
}

// The name of the class or struct a declaration begins.
std::string className(const std::string& header) {
    const std::string text = pastPrefixes(header);
    std::istringstream words(text.substr(firstWord(text).size()));
    std::string name;
    while (words >> name && name.rfind("[[", 0) == 0) {
    }
    return name.substr(0, name.find(':'));
}

// The name of the function a declaration begins: the word before its first "(", an operator
// with its symbol, or for a lambda kept in a variable the variable's name.
std::string functionName(const std::string& header) {
    const size_t op = header.find("operator");
    size_t end = header.find('(');
    if (op != std::string::npos && (op == 0 || !isWordChar(header[op - 1]))) {
        end = header.find('(', op + 9);
    } else if (header.find('=') < end) {
        end = header.find('=');
    }
    end = std::min(end, header.size());
    while (end > 0 && header[end - 1] == ' ') {
        --end;
    }
    size_t start = op != std::string::npos && op < end ? op : end;
    while (start > 0 && (isWordChar(header[start - 1]) || header[start - 1] == ':' ||
                         header[start - 1] == '~')) {
        --start;
    }
    return header.substr(start, end - start);
}

// A brace right after this declaration text belongs to a constructor's list of member
// initializers ("Name(...) : member_{"), not to its body.
bool initializesMember(const std::string& header) {
    const size_t close = header.find(')');
    if (close == std::string::npos) {
        return false;
    }
    bool colon = false;
    for (size_t i = close; i < header.size(); ++i) {
        const bool scope =
            (i + 1 < header.size() && header[i + 1] == ':') || (i > 0 && header[i - 1] == ':');
        colon = colon || (header[i] == ':' && !scope);
    }
    const std::string text = trimmed(header);
    size_t start = text.size();
    while (start > 0 && isWordChar(text[start - 1])) {
        --start;
    }
    const std::string last = text.substr(start);
    return colon && !last.empty() && last != "const" && last != "noexcept" && last != "override" &&
           last != "final";
}

// A brace after this declaration text opens a value: "= {", or inside parentheses.
bool opensValue(const std::string& header, int parenDepth) {
    const std::string text = trimmed(header);
    return parenDepth > 0 || initializesMember(header) || (!text.empty() && text.back() == '=');
}

Block blockOf(const std::string& header) {
    const std::string keyword = firstWord(pastPrefixes(header));
    const bool paren = header.find('(') != std::string::npos;
    const bool type = keyword == "class" || keyword == "struct" || keyword == "union";
    if (keyword == "namespace" || ((type || keyword == "extern") && !paren)) {
        return Block::Scope;
    }
    return paren && keyword != "enum" ? Block::Function : Block::Other;
}

// --- the walk through the blocks ----------------------------------------------------------------

struct Frame {
    Block block = Block::Scope;
    std::string name;  // of a class (its members' names begin with it), or of a function
    size_t firstLine = 0;
    bool inDeclaration = false;  // a braced value inside a declaration, which goes on after it
};

class BlockWalk {
  public:
    BlockWalk(std::string file, std::vector<Function>& out) : file_(std::move(file)), out_(out) {}

    // False when the braces do not pair up.
    bool take(char c) {
        if (c == '\n') {
            ++line_;
            header_ += codeDepth_ == 0 ? " " : "";
            return true;
        }
        if (codeDepth_ > 0) {
            inCode(c);
            return true;
        }
        return atDeclaration(c);
    }
    bool finished() const { return frames_.size() == 1 && codeDepth_ == 0; }

  private:
    void inCode(char c) {
        if (c == '{') {
            ++codeDepth_;
        } else if (c == '}' && --codeDepth_ == 0) {
            const Frame frame = frames_.back();
            frames_.pop_back();
            if (frame.block == Block::Function) {
                out_.push_back({file_, scopeName() + frame.name, frame.firstLine, line_});
            }
            if (frame.inDeclaration) {
                header_ += "{}";  // the value, so that what follows it is not taken for another
            } else {
                header_.clear();
                parenDepth_ = 0;
            }
        }
    }

    bool atDeclaration(char c) {
        if (c != ' ' && c != '\t' && trimmed(header_).empty()) {
            headerLine_ = line_;
        }
        parenDepth_ += c == '(' ? 1 : c == ')' ? -1 : 0;
        const std::string text = trimmed(header_);
        if ((c == ';' && parenDepth_ == 0) ||
            (c == ':' && (text == "public" || text == "private" || text == "protected"))) {
            header_.clear();
        } else if (c == '{') {
            open();
        } else if (c == '}') {
            if (frames_.size() < 2) {
                return false;
            }
            frames_.pop_back();
            header_.clear();
        } else {
            header_ += c;
        }
        return true;
    }

    void open() {
        if (opensValue(header_, parenDepth_)) {
            frames_.push_back({Block::Other, "", headerLine_, true});
            codeDepth_ = 1;
            return;
        }
        const Block block = blockOf(header_);
        if (block == Block::Scope) {
            const bool type = firstWord(pastPrefixes(header_)) != "namespace" &&
                              firstWord(pastPrefixes(header_)) != "extern";
            frames_.push_back({Block::Scope, type ? className(header_) : "", headerLine_, false});
            header_.clear();
            return;
        }
        frames_.push_back({block, block == Block::Function ? functionName(trimmed(header_)) : "",
                           headerLine_, false});
        codeDepth_ = 1;
    }

    // "Outer::Inner::" of the classes around the current block.
    std::string scopeName() const {
        std::string scope;
        for (const Frame& f : frames_) {
            scope += f.block == Block::Scope && !f.name.empty() ? f.name + "::" : "";
        }
        return scope;
    }

    std::string file_;
    std::vector<Function>& out_;
    std::vector<Frame> frames_{Frame{}};
    std::string header_;  // the declaration so far, at namespace or class scope
    size_t headerLine_ = 0;
    int parenDepth_ = 0;
    size_t line_ = 1;
    int codeDepth_ = 0;  // inside a function or another block of code: braces only nest
};

// The functions of one file; false when its braces do not pair up.
bool functionsOf(const std::string& source, const std::string& file, std::vector<Function>& out) {
    BlockWalk walk(file, out);
    for (char c : codeOnly(source)) {
        if (!walk.take(c)) {
            return false;
        }
    }
    return walk.finished();
}

// --- the check ----------------------------------------------------------------------------------

using FunctionKey = std::pair<std::string, std::string>;  // file, name

struct Options {
    fs::path root;
    size_t max = 60;
    fs::path allowed;
    std::vector<std::string> folders;
};

std::set<FunctionKey> readAllowed(const fs::path& path) {
    std::set<FunctionKey> allowed;
    std::ifstream in(path);
    std::string text;
    while (std::getline(in, text)) {
        std::istringstream words(text.substr(0, text.find('#')));
        std::string file;
        std::string name;
        if (words >> file >> name) {
            allowed.insert({file, name});
        }
    }
    return allowed;
}

std::vector<std::string> sourceFiles(const Options& options) {
    std::vector<std::string> files;
    for (const std::string& folder : options.folders) {
        for (const auto& entry : fs::recursive_directory_iterator(options.root / folder)) {
            const std::string extension = entry.path().extension().string();
            if (entry.is_regular_file() && (extension == ".cpp" || extension == ".h")) {
                files.push_back(fs::relative(entry.path(), options.root).generic_string());
            }
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

// Prints the long functions; the number of failures.
int checkLengths(const Options& options) {
    const std::set<FunctionKey> allowed = readAllowed(options.allowed);
    std::set<FunctionKey> stillLong;
    int failures = 0;
    for (const std::string& file : sourceFiles(options)) {
        std::ifstream in(options.root / file, std::ios::binary);
        std::ostringstream source;
        source << in.rdbuf();
        std::vector<Function> functions;
        if (!functionsOf(source.str(), file, functions)) {
            std::cout << file << ": its braces do not pair up as this check reads them\n";
            ++failures;
        }
        for (const Function& f : functions) {
            if (f.lines() <= options.max) {
                continue;
            }
            const bool allowedLong = allowed.count({f.file, f.name}) != 0;
            std::cout << f.file << ":" << f.firstLine << ": " << f.name << " has " << f.lines()
                      << " lines" << (allowedLong ? " (on the allowed list)" : ", too many")
                      << "\n";
            if (allowedLong) {
                stillLong.insert({f.file, f.name});
            } else {
                ++failures;
            }
        }
    }
    for (const auto& [file, name] : allowed) {
        if (stillLong.count({file, name}) == 0) {
            std::cout << options.allowed.generic_string() << ": " << file << " " << name
                      << " is no longer over " << options.max << " lines: take it off the list\n";
            ++failures;
        }
    }
    return failures;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--root" && i + 1 < argc) {
            options.root = argv[++i];
        } else if (argument == "--max" && i + 1 < argc) {
            options.max = static_cast<size_t>(std::stoul(argv[++i]));
        } else if (argument == "--allowed" && i + 1 < argc) {
            options.allowed = argv[++i];
        } else {
            options.folders.push_back(argument);
        }
    }
    if (options.root.empty() || options.folders.empty()) {
        std::cerr << "usage: veskar-function-lengths --root DIR --max LINES [--allowed FILE] "
                     "FOLDER...\n";
        return 2;
    }
    const int failures = checkLengths(options);
    if (failures > 0) {
        std::cout << failures << (failures == 1 ? " function or file" : " functions or files")
                  << " to look at: functions of more than " << options.max
                  << " lines, counted from their declaration to their closing brace\n";
    }
    return failures == 0 ? 0 : 1;
}
