// The login history is read with the framework's comma-list rules; a reader that split on
// commas only would list "a b" as one name, and one that dropped empty items would shift
// the names that follow.
#include <gtest/gtest.h>

#include "shell/CommaText.h"

namespace {

struct Case {
    const char *name;
    QString text;
    QStringList items;
};

class CommaTextCase : public ::testing::TestWithParam<Case> {};

TEST_P(CommaTextCase, Splits) {
    EXPECT_EQ(CommaTextToList(GetParam().text), GetParam().items);
}

INSTANTIATE_TEST_SUITE_P(
    History, CommaTextCase,
    ::testing::Values(Case{"Empty", "", {}}, Case{"OnlyBlanks", "   ", {}},
                      Case{"Commas", "admin,zhangwei,lina", {"admin", "zhangwei", "lina"}},
                      Case{"BlanksSeparateToo", "ad min,x", {"ad", "min", "x"}},
                      Case{"BlanksAroundCommas", " a , b ", {"a", "b"}},
                      Case{"EmptyItemKept", "a,,b", {"a", "", "b"}},
                      Case{"TrailingComma", "a,", {"a", ""}},
                      Case{"QuotesGroup", "\"ad min\",x", {"ad min", "x"}},
                      Case{"DoubledQuote", "\"a\"\"b\",c", {"a\"b", "c"}},
                      Case{"UnclosedQuote", "\"abc", {"abc"}},
                      Case{"Chinese",
                           QString::fromUtf8("张伟,李娜"),
                           {QString::fromUtf8("张伟"), QString::fromUtf8("李娜")}}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
