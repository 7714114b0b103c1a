// The reader of the fields beside the form against the shared table of
// texts (tests/tables/field_texts.tsv), and what the form's own reading says
// where it differs.
#include "field_reader.h"

#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "question_texts.h"

namespace {

using tolmav::analysis::Bounds;
using tolmav::analysis::CountBounds;
using tolmav::analysis::form_reading_note;
using tolmav::analysis::read_count_field;
using tolmav::analysis::read_probability_field;

// One line of the table. The kind picks the reader and its bounds. A value of "-" means the text
// must be refused, and message is then the beginning of the expected complaint.
struct Row {
  std::string kind, text, value, message;
};

// Skips blank lines and lines starting with '#'. A file that cannot be opened gives no rows rather
// than an error, so the caller has to check for that.
std::vector<Row> table_rows() {
  std::ifstream in(TOLMAV_TABLES_DIR "/field_texts.tsv");
  std::vector<Row> rows;
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> cells;
    std::size_t from = 0;
    // Each tab closes a cell, and what follows the last tab is added after the loop. A line ending
    // in a tab therefore still yields its last, empty cell.
    for (std::size_t tab; (tab = line.find('\t', from)) != std::string::npos; from = tab + 1) {
      cells.push_back(line.substr(from, tab - from));
    }
    cells.push_back(line.substr(from));
    // ADD_FAILURE records the failure without leaving the function, so the separate continue below
    // is what keeps cells[3] from being read out of range.
    if (cells.size() != 4) ADD_FAILURE() << "malformed row: " << line;
    if (cells.size() != 4) continue;
    if (cells[1] == "<empty>") cells[1].clear();
    rows.push_back({cells[0], cells[1], cells[2], cells[3]});
  }
  return rows;
}

TEST(FieldReader, TextsOfTheSharedTable) {
  const std::vector<Row> rows = table_rows();
  // With no rows the loop below would check nothing and the test would pass.
  ASSERT_FALSE(rows.empty());
  for (const Row& row : rows) {
    // Stays "-" unless the reader accepts the text, which matches how the table marks a refusal.
    std::string value = "-";
    std::string message;
    if (row.kind == "n") {
      const auto got = read_count_field(row.text, "n", CountBounds{1, std::numeric_limits<std::int32_t>::max(), ""});
      if (got.ok()) value = std::to_string(*got.value);
      message = got.message;
    } else {
      // Every kind other than "n", "p" and "level" is read as α, so a new kind in the table needs
      // its own branch here.
      const auto got = row.kind == "p"       ? read_probability_field(row.text, "p", Bounds::kClosed)
                       : row.kind == "level" ? read_probability_field(row.text, "L", Bounds::kOpen)
                                             : read_probability_field(row.text, "α", Bounds::kOpenClosed);
      if (got.ok()) value = tolmav::analysis::shortest_text(*got.value);
      message = got.message;
    }
    EXPECT_EQ(value, row.value) << row.kind << " 「" << row.text << "」: " << message;
    if (row.value == "-") {
      // rfind from position 0 can match only at the start, so this is a prefix test and the table
      // may leave out the end of a long message.
      EXPECT_EQ(message.rfind(row.message, 0), 0u) << row.kind << " 「" << row.text << "」 gave " << message;
    } else {
      EXPECT_EQ(message, "") << row.text;
    }
  }
}

TEST(FieldReader, CountAgainstAnotherField) {
  // Both ends are accepted, and the "n" appears in the messages as the source of the upper limit.
  const CountBounds r_of_ten{0, 10, "n"};
  EXPECT_EQ(read_count_field("12", "r", r_of_ten).message, "r は 0 以上 n = 10 以下の整数です（「12」）");
  EXPECT_EQ(read_count_field("", "r", r_of_ten).message, "r を入れてください（0 以上 n = 10 以下の整数）");
  EXPECT_EQ(*read_count_field("10", "r", r_of_ten).value, 10);
  EXPECT_EQ(*read_count_field("0", "r", r_of_ten).value, 0);
  EXPECT_FALSE(read_count_field("-1", "r", r_of_ten).ok());
}

TEST(FieldReader, LongTextsAreQuotedCut) {
  const std::string paste(100000, '9');
  const auto got = read_probability_field(paste + "x", "p", Bounds::kClosed);
  ASSERT_FALSE(got.ok());
  // size() counts bytes, and each Japanese character takes three of them in UTF-8.
  EXPECT_LT(got.message.size(), 300u);
  EXPECT_NE(got.message.find("…"), std::string::npos);
  // Broken UTF-8 is quoted without reading past the text.
  EXPECT_FALSE(read_probability_field("\xEF\xBC", "p", Bounds::kClosed).ok());
  EXPECT_FALSE(read_count_field("1\xE3", "n", CountBounds{}).ok());
}

TEST(FormReadingNote, SaysWhatTheFormReadWhereItDiffers) {
  const std::pair<std::array<const char*, 3>, const char*> cases[] = {
      {{"1/6", "60", "15"},
       "フォームは p の「1/6」を 1 と読みました（「/」から先は読みません）。下の値は p = 1/6 のものです。"},
      {{"0,5", "10", "5"}, "フォームは p の「0,5」を 0 と読みました（「,」から先は読みません）。"},
      {{"abc", "10", "5"}, "フォームは p の「abc」を 0 と読みました（数で始まらないので 0 です）。"},
      {{"０．５", "10", "5"},
       "フォームは p の「０．５」を 0 と読みました（全角の文字は読みません）。下の値は p = 0.5 のものです。"},
      {{"50 %", "1,000", "3"},
       "フォームは p の「50 %」を 50 と読みました（「%」から先は読みません）、n の「1,000」を 1 と読みました（「,」から先は読みません）。下の値は p = 50 %、n = 1,000 のものです。"},
      {{"0.5", "3000000000", "5"}, "フォームは n の「3000000000」を -1294967296 と読みました（32 ビットの整数で折り返します）。下の値は n = 3000000000 のものです。"},
      {{"0.5", "10", "3.9"}, "フォームは r の「3.9」を 3 と読みました（「.」から先は読みません）。"},
  };
  // Whole notes are compared, including whether the closing sentence about the values below is
  // present. The wrapped n is 3000000000 - 2^32 = -1294967296.
  for (const auto& [texts, note] : cases) {
    EXPECT_EQ(form_reading_note(texts[0], texts[1], texts[2]), note) << texts[0] << " " << texts[1] << " " << texts[2];
  }
  // The same reading: nothing to say.
  for (const auto& texts : {std::array<const char*, 3>{"0.5", "10", "5"}, {" 0.50", "+10", " 5"}, {"1e-3", "7", "-1"}}) {
    EXPECT_EQ(form_reading_note(texts[0], texts[1], texts[2]), "") << texts[0];
  }
}

}  // namespace
