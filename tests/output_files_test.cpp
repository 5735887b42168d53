// The names of a run's files: the part of a name that stands for an account.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "output/output_files.h"

namespace {

using korvel::veskar::sim::accountNameParts;

TEST(AccountNameParts, KeepSafeBytesAndHashWhatCouldShareAFile) {
    const std::string long100(100, 'A');
    struct Case {
        const char* name;
        std::vector<std::string> accounts;
        // The part of each, its hash replaced by "#" (8 hexadecimal digits after a "-").
        std::vector<std::string> parts;
    };
    const Case cases[] = {
        {"plain names", {"TR-1", "COPY_A", "Ab9"}, {"TR-1", "COPY_A", "Ab9"}},
        {"a byte no file system takes everywhere",
         {"TR-1", "Copy B/2", "a:b", "x\\y", "R\xC3\xA9my"},
         {"TR-1", "Copy_B_2-#", "a_b-#", "x_y-#", "R__my-#"}},
        // Windows tells no case apart: both hashed; a third name of another part is not.
        {"names of one part in any case",
         {"copy-a", "COPY-A", "COPY-B"},
         {"copy-a-#", "COPY-A-#", "COPY-B"}},
        // The replaced name and the plain one it would equal.
        {"a replaced name meeting a plain one", {"A/B", "A_B"}, {"A_B-#", "A_B-#"}},
        {"a long name", {long100}, {std::string(80, 'A') + "-#"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<std::string> parts = accountNameParts(c.accounts);
        ASSERT_EQ(parts.size(), c.parts.size());
        for (size_t i = 0; i < parts.size(); ++i) {
            std::string shown = parts[i];
            const size_t hash = shown.size() >= 9 ? shown.size() - 9 : std::string::npos;
            if (c.parts[i].back() == '#') {
                ASSERT_NE(hash, std::string::npos) << parts[i];
                EXPECT_EQ(shown[hash], '-') << parts[i];
                EXPECT_EQ(shown.find_first_not_of("0123456789abcdef", hash + 1), std::string::npos)
                    << parts[i];
                shown = shown.substr(0, hash) + "-#";
            }
            EXPECT_EQ(shown, c.parts[i]);
        }
        // No two accounts share a part, in any letter case.
        for (size_t i = 0; i < parts.size(); ++i) {
            for (size_t k = i + 1; k < parts.size(); ++k) {
                std::string a = parts[i], b = parts[k];
                for (std::string* s : {&a, &b}) {
                    for (char& ch : *s) {
                        ch = static_cast<char>(ch >= 'A' && ch <= 'Z' ? ch - 'A' + 'a' : ch);
                    }
                }
                EXPECT_NE(a, b);
            }
        }
    }
}

}  // namespace
