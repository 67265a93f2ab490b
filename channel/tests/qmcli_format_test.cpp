/*
 * Checks the formatter without a server. The tests cover display widths for narrow, wide,
 * combining and broken UTF-8, scalar rendering, and one three-column packet built with
 * PacketWriter and printed in both layouts. They also cover packets with no rows, no columns, or
 * missing bytes.
 */
#include "qmcli_format.h"

#include <gtest/gtest.h>

namespace {

using wire::ColumnType;

TEST(QmcliFormatTest, DisplayWidthCountsWideCharactersTwice) {
    struct Case {
        const char *text;
        std::size_t width;
    };
    const Case cases[] = {
        {"", 0},
        {"abc", 3},
        {"张三", 4},
        {"A公司b", 6},
        {"ｶ", 1},    // halfwidth katakana stays narrow
        {"ＡＢ", 4}, // fullwidth Latin is wide
        {"，。", 4}, // CJK punctuation
        {"한국", 4},
        {"e\xcc\x81", 1}, // combining accent adds nothing
        {"\xff"
         "a",
         2},             // a stray byte counts as one
        {"\xe5\xbc", 2}, // truncated sequence: each byte one
        {"𠀀", 2},       // CJK extension B, four bytes
    };
    for (const auto &c : cases)
        EXPECT_EQ(qmcli::displayWidth(c.text), c.width) << c.text;
}

TEST(QmcliFormatTest, ScalarValues) {
    EXPECT_EQ(qmcli::formatValue(wire::Null{}), "NULL");
    EXPECT_EQ(qmcli::formatValue(std::int64_t{-42}), "-42");
    EXPECT_EQ(qmcli::formatValue(1250.5), "1250.5");
    EXPECT_EQ(qmcli::formatValue(0.1), "0.1");
    EXPECT_EQ(qmcli::formatValue(true), "True");
    EXPECT_EQ(qmcli::formatValue(std::string("张三")), "张三");
    // Bytes come out as uppercase hex.
    EXPECT_EQ(qmcli::formatValue(wire::Bytes{0x0f, 0xa0}), "0x0FA0");
}

// Row two holds nulls in a text and a money column. Row three holds a tab and a line break to
// exercise escaping, and a real -2 that prints as "-2".
wire::Bytes samplePacket() {
    wire::PacketWriter w;
    w.begin(
        {{"ID", ColumnType::Integer}, {"客户名称", ColumnType::Text}, {"金额", ColumnType::Money}});
    w.integer(7), w.text("华东贸易"), w.real(1250.5), w.endRow();
    w.integer(1024), w.null(), w.null(), w.endRow();
    w.integer(3), w.text("a\tb\nc"), w.real(-2), w.endRow();
    return w.finish();
}

TEST(QmcliFormatTest, TableAlignsByDisplayWidth) {
    auto text = qmcli::formatPacket(samplePacket(), qmcli::Layout::Table);
    ASSERT_TRUE(text) << text.error().message;
    // "客户名称" is 8 columns wide, as wide as "华东贸易"; numbers go right.
    EXPECT_EQ(*text, "  ID  客户名称    金额\n"
                     "----  --------  ------\n"
                     "   7  华东贸易  1250.5\n"
                     "1024  NULL        NULL\n"
                     "   3  a\\tb\\nc       -2\n");
}

TEST(QmcliFormatTest, TsvKeepsOneLinePerRow) {
    auto text = qmcli::formatPacket(samplePacket(), qmcli::Layout::Tsv);
    ASSERT_TRUE(text);
    EXPECT_EQ(*text, "ID\t客户名称\t金额\n"
                     "7\t华东贸易\t1250.5\n"
                     "1024\tNULL\tNULL\n"
                     "3\ta\\tb\\nc\t-2\n");
}

TEST(QmcliFormatTest, EmptyAndBrokenPackets) {
    wire::PacketWriter w;
    w.begin({{"名", ColumnType::Text}});
    auto noRows = qmcli::formatPacket(w.finish(), qmcli::Layout::Table);
    ASSERT_TRUE(noRows);
    // The single wide header character is two columns wide, so the separator is two dashes.
    EXPECT_EQ(*noRows, "名\n--\n");

    auto noColumns = qmcli::formatPacket(wire::PacketWriter().finish(), qmcli::Layout::Table);
    ASSERT_TRUE(noColumns);
    EXPECT_EQ(*noColumns, "");

    wire::Bytes broken = samplePacket();
    // Dropping the last byte must make reading fail, and an empty span must fail as well.
    broken.pop_back();
    EXPECT_FALSE(qmcli::formatPacket(broken, qmcli::Layout::Tsv));
    EXPECT_FALSE(qmcli::formatPacket({}, qmcli::Layout::Tsv));
}

} // namespace
