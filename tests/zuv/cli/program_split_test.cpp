// The program reader splits a program into statements where the tokenizer sees their
// semicolons: quoted strings keep theirs, comments and comment statements are dropped.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "zuv/cli/program.h"
#include "zuv/parse/tokenizer.h"

namespace {

using zuv::parse::tok_endjb;
using zuv::parse::tokenize;

// Collects the statements' texts without their semicolons. An error from the splitter fails the
// running test here, with the source in the message, so callers need only compare the texts.
std::vector<std::string> statement_texts(const std::string &source) {
  std::string error;
  int line = 0;
  std::vector<std::string> texts;
  for (const zuv::ProgramStatement &s : zuv::split_statements(source, &error, &line)) texts.push_back(s.text);
  EXPECT_EQ(error, "") << source;
  return texts;
}

// Counts the semicolons that the tokenizer takes as statement ends. Those inside strings and
// comments give no such token, which makes the count an independent check on the splitter.
size_t semicolon_tokens(const std::string &source) {
  const zuv::parse::TokenStream s = tokenize(source, 1, 1);
  EXPECT_TRUE(s.errors.empty()) << source;
  size_t n = 0;
  for (const qvtoken &t : s.tokens) n += t.cls == tok_endjb ? 1 : 0;
  return n;
}

TEST(ProgramSplit, StatementsEndWhereTheTokenizerSeesTheirSemicolons) {
  const struct {
    const char *source;
    std::vector<std::string> statements;
  } cases[] = {
      {"a = 'x;y'; b;", {"a = 'x;y'", "b"}}, {"id \"it's; here\" k;", {"id \"it's; here\" k"}},
      {"x 'it''s;' y;", {"x 'it''s;' y"}},   {"a /* ; */ b; c;", {"a   b", "c"}},
      {"* don't split here; a;", {"a"}},     {"* a /* b; c;", {"c"}},
      {"  *x; * y 'z; w;", {"w"}},           {"a; ;", {"a"}},  // an empty statement is nothing
  };
  for (const auto &c : cases) {
    EXPECT_EQ(statement_texts(c.source), c.statements) << c.source;
    EXPECT_EQ(semicolon_tokens(c.source), c.statements.size()) << c.source;
  }
}

TEST(ProgramSplit, ASemicolonInAStringStaysInsideItsStep) {
  const std::string source = "proc quarnel data=a;\n  id 'x;y';\n  psmodel t = x;\nrun;\n";
  std::string error;
  int line = 0;
  const auto statements = zuv::split_statements(source, &error, &line);
  // The four are proc, id, psmodel and run. The run statement ends the step but is not part of its
  // text, and all of them together make one item.
  ASSERT_EQ(statements.size(), 4u);
  const auto items = zuv::read_program(source, statements);
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].kind, zuv::ProgramItem::step);
  EXPECT_EQ(items[0].proc, "QUARNEL");
  EXPECT_EQ(items[0].step_text, "proc quarnel data=a;\n  id 'x;y';\n  psmodel t = x;");
  // The step's text has four semicolon characters, but the one in `'x;y'` belongs to the string,
  // which leaves three statement ends.
  EXPECT_EQ(semicolon_tokens(items[0].step_text), 3u);
}

// The line reported is where the string or comment opens, not where the text runs out. The
// statement finished before it is still returned, and the unfinished one is left out.
TEST(ProgramSplit, AnUnclosedStringOrCommentIsReportedWithItsLine) {
  const struct {
    const char *source;
    const char *error;
    int line;
  } cases[] = {
      {"a;\nb 'never;\nclosed;", "the quoted string that starts here is not closed", 2},
      {"a;\n\n/* never; closed", "the comment that starts here is not ended with */", 3},
  };
  for (const auto &c : cases) {
    std::string error;
    int line = 0;
    const auto statements = zuv::split_statements(c.source, &error, &line);
    EXPECT_EQ(error, c.error) << c.source;
    EXPECT_EQ(line, c.line) << c.source;
    ASSERT_EQ(statements.size(), 1u) << c.source;
    EXPECT_EQ(statements[0].text, "a");
  }
}

}  // namespace
