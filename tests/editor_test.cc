// The language features as an editor asks for them, in byte offsets: each
// table gives a source with "|" where the cursor is (the mark is not part
// of the text) and what the feature answers there.
#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <vector>

#include "editor/analysis.h"
#include "editor/completion.h"
#include "editor/hover.h"
#include "editor/inlay_hints.h"
#include "editor/navigation.h"
#include "editor/notices.h"
#include "editor/outline.h"
#include "editor/quick_fixes.h"
#include "editor/semantic_tokens.h"
#include "parser/parser_state.h"
#include "parser/source.h"

namespace tarnkey::editor {
namespace {

// A source with its cursor mark taken out.
struct Marked {
  std::string text;
  std::size_t offset;
  explicit Marked(std::string_view marked) : text(marked), offset(text.find('|')) {
    if (offset != std::string::npos) text.erase(offset, 1);
  }
};

std::string part(const std::string& text, Span span) {
  return text.substr(span.begin, span.end - span.begin);
}

TEST(Hover, KeysActionsAndControlLinesAreDescribedWhereverTheCursorIsOnThem) {
  struct Case {
    std::string_view source;
    std::string_view item;        // what the hover marks; empty for none
    std::string_view first_line;  // of the hover's text
  };
  const Case cases[] = {
      {"|q quit\n", "q", "Key q: the byte 71."},
      {"\\e[|A back-line\n", "\\e[A", "Key \\e[A: the 3 bytes 1B 5B 41, which Up usually sends."},
      {"q q|uit\n", "quit", "quit: Leave the pager."},
      {"q qu|ti\n", "", ""},  // an unknown action says nothing
      {"q quit| x\n", "", ""},
      {"#line-edit\n^A h|ome\n", "home", "home: Move the cursor to the start of the line."},
      {"#stop n|ow\n", "#stop now",
       "#stop adds a stop entry to the command section: the pager's own bindings of the section "
       "end there."},
      {"#st|op\n", "#stop",
       "#stop adds a stop entry to the command section: the pager's own "
       "bindings of the section end there."},
      {"#line-edit\n#e|nv\n", "#env", "#env selects the variable section."},
      {"#env\nNA|ME=x\n", "NAME",
       "Variable NAME, which the pager receives with its value as written."},
      {"#env\nEDITOR = v|i\\tm  # the editor\n", "EDITOR = vi\\tm  ",
       "Variable EDITOR, which the pager receives with its value as written."},
      {"# a comm|ent\n", "", ""},
      {"q quit\n|", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    const Marked marked(c.source);
    const std::optional<Hover> found = hover(analyse(marked.text), marked.text, marked.offset);
    ASSERT_EQ(found.has_value(), !c.item.empty());
    if (!found) continue;
    EXPECT_EQ(part(marked.text, found->item), c.item);
    EXPECT_EQ(found->text.substr(0, found->text.find('\n')), c.first_line);
  }
}

TEST(Hover, AKeyNamesTheOtherLinesThatBindIt) {
  const Marked marked("q quit\n#line-edit\nq left\n#command\n|q help\n");
  const std::optional<Hover> found = hover(analyse(marked.text), marked.text, marked.offset);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->text, "Key q: the byte 71.\nAlso bound on line 1, line 3 (line-edit section).");
}

TEST(Hover, AVariableSaysWhatItsValueCompilesToAndWhereElseItIsSet) {
  struct Case {
    std::string_view source;
    std::string_view text;
  };
  const Case cases[] = {
      {"#env\nE|DITOR = vi\\tm\nEDITOR=vim\n",
       "Variable EDITOR, which the pager receives with its value as written.\n"
       "Its value compiles to the 4 bytes 76 69 09 6D.\nAlso set on line 3."},
      {"#env\n|X=\n",
       "Variable X, which the pager receives with its value as written.\n"
       "Its value is empty."},
      {"#env\nX|=12345678901234567890123456789\n",
       "Variable X, which the pager receives with its value as written.\n"
       "Its value compiles to the 29 bytes 31 32 33 34 35 36 37 38 39 30 31 32 33 34 35 36 37 38 "
       "39 30 31 32 33 34 \u2026."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    const Marked marked(c.source);
    const std::optional<Hover> found = hover(analyse(marked.text), marked.text, marked.offset);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->text, c.text);
  }
}

TEST(Completion, ControlWordsAfterAHashAndTheSectionsActionsAtAnAction) {
  // A "#" at the start of a line, and what follows it of a word.
  struct Case {
    std::string_view source;
    std::string_view replaced;  // what an item replaces
  };
  // What an item replaces leaves the "#", which every item would write.
  const Case cases[] = {{"#|", ""}, {"#co|m\n", "com"}, {"#line-edit\n#s|", "s"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    const Marked marked(c.source);
    const Completions found = completion(analyse(marked.text), marked.text, marked.offset);
    EXPECT_EQ(part(marked.text, found.replaced), c.replaced);
    ASSERT_EQ(found.items.size(), 4u);
    EXPECT_EQ(found.items[0].label, "#line-edit");
    EXPECT_EQ(found.items[0].written, "line-edit");
    EXPECT_EQ(found.items[0].detail, "selects the line-edit section");
    EXPECT_EQ(found.items[0].kind, CompletionItem::Kind::control_word);
  }
  // The stop entry says what it adds to which section.
  const Marked stop("#line-edit\n#|");
  const Completions words = completion(analyse(stop.text), stop.text, stop.offset);
  EXPECT_EQ(words.items[3].detail,
            "adds a stop entry to the line-edit section: the pager's own bindings of the "
            "section end there");
  // An action word, or the blanks after a key: every action of the line's
  // section, replacing the word.
  // In a source of CRs alone an item replaces no more than the cursor's
  // line, as the editor counts lines.
  const Marked cr_only("q qu|it\rx y");
  const Completions on_its_line = completion(analyse(cr_only.text), cr_only.text, cr_only.offset);
  EXPECT_EQ(part(cr_only.text, on_its_line.replaced), "quit");
  for (const std::string_view source : {"q q|u\n", "q |\n", "q   |"}) {
    SCOPED_TRACE(source);
    const Marked marked(source);
    const Completions found = completion(analyse(marked.text), marked.text, marked.offset);
    ASSERT_FALSE(found.items.empty());
    EXPECT_EQ(found.items[0].kind, CompletionItem::Kind::action);
    EXPECT_EQ(part(marked.text, found.replaced), source[2] == 'q' ? "qu" : "");
    EXPECT_FALSE(found.items[0].documentation.empty());
  }
  // Nothing where no action goes: in the key, in the extra text.
  for (const std::string_view source :
       {"|q quit\n", "q quit |x\n", "#env\nA=|b\n", "# a |comment\n", "q quit\n|"}) {
    SCOPED_TRACE(source);
    const Marked marked(source);
    EXPECT_TRUE(completion(analyse(marked.text), marked.text, marked.offset).items.empty());
  }
}

TEST(QuickFixes, EachFixOfAFindingThatTouchesTheSpanWithItsTitle) {
  struct Case {
    std::string_view source;  // the span is the cursor's line up to the mark
    std::vector<std::string_view> titles;
  };
  const Case cases[] = {
      {"q quti|\n", {"Write 'quit' for 'quti'"}},
      {"x shellp|\n", {"Write 'shell' for 'shellp'"}},
      {"q quit x  |\n", {"Remove the blanks", "Write '\\ \\ ' for the blanks"}},
      {"q quit x\t|\n", {"Remove the tab", "Write '\\t' for the tab"}},
      {"#env\nA=\"x\"|\n", {"Write 'x' for '\"x\"'"}},
      {"q quit|\n", {}},
      {"#env\nEDITOR vim|\n", {"Write '=' for the blank"}},
      // A no-break space where a blank was meant: in a key that runs to the
      // end of its line, inside a text; elsewhere it is removed.
      {"j\u00A0forw-line|\n", {"Write ' ' for '\\302\\240'"}},
      {"x forw-search a\u00A0b|\n", {"Write ' ' for '\\302\\240'"}},
      {"#env\nX=1\u00A0|\n", {"Remove '\\302\\240'"}},
      {"q quit\nq| help\n", {"Remove this line"}},
      {"w le|ft\n", {"Put this line between '#line-edit' and '#command' lines"}},
      {"EDITOR=vi|m\nq quit\n", {"Put this line between '#env' and '#command' lines"}},
      {"#env\nset EDITOR=vim|\n", {"Remove 'set '"}},
      {"#env\nsetenv EDITOR vim|\n", {"Write 'EDITOR=' for 'setenv EDITOR '"}},
      {"#env\nEDITOR: vim|\n", {"Write '=' for ': '"}},
      {"# env|\n", {"Write '#env' for '# env', which selects the variable section"}},
      {"#line-edit\n  #stop|\n",
       {"Write '#stop' for '  #stop', which adds a stop entry to the line-edit section: the "
        "pager's own bindings of the section end there"}},
      // A removal that would leave a key or a name empty is offered for
      // none: no fix would compile.
      {"\xE2\x80\x8B quit|\n", {}},
      {"\\0 quit|\n", {}},
      {"#env\n^@=x|\n", {}},
      {"\\0\\0 quit|\n", {"Remove '\\0'", "Remove '\\0'"}},
      {"|\nq quti\n", {}},  // a finding on another line
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    const Marked marked(c.source);
    const Analysis analysis = analyse(marked.text);
    const std::size_t line_start = marked.text.rfind('\n', marked.offset - (marked.offset > 0));
    const Span span{line_start == std::string::npos || marked.offset == 0 ? 0 : line_start + 1,
                    marked.offset};
    std::vector<std::string_view> titles;
    const std::vector<QuickFix> fixes =
        quick_fixes(analysis, marked.text, findings_touching(analysis, span));
    for (const QuickFix& fix : fixes) titles.push_back(fix.title);
    EXPECT_EQ(titles, c.titles);
    // One preferred fix for each finding: its first.
    for (std::size_t i = 0; i < fixes.size(); ++i)
      EXPECT_EQ(fixes[i].preferred, i == 0 || fixes[i].finding != fixes[i - 1].finding);
  }
}

// The fixes that reach past their finding's line, as the text is after
// each: a binding after a stop entry moves above it (also from the last
// line, which has no line end), and the carriage returns of a source
// without a line feed become line feeds, unless the lines then read have
// more errors than the one line had.
TEST(QuickFixes, ThatReachPastTheLine) {
  struct Case {
    std::string_view source;
    std::string_view title;  // empty for none
    std::string_view after;
  };
  const Case cases[] = {
      {"#stop\nq quit\n", "Move this line above line 1", "q quit\n#stop\n"},
      {"x help\n#stop # off\n#line-edit\nw left\n#command\nq quit", "Move this line above line 2",
       "x help\nq quit\n#stop # off\n#line-edit\nw left\n#command\n"},
      {"q quit\rx\r", "End each line with a line feed, not a carriage return", "q quit\nx\n"},
      {"q quit\rx\ry\r", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    const std::string text(c.source);
    const Analysis analysis = analyse(text);
    std::vector<std::size_t> all(analysis.findings.size());
    for (std::size_t i = 0; i < all.size(); ++i) all[i] = i;
    std::vector<QuickFix> found;
    for (const QuickFix& fix : quick_fixes(analysis, text, all))
      if (fix.title.starts_with("Move") || fix.title.starts_with("End")) found.push_back(fix);
    ASSERT_EQ(found.size(), c.title.empty() ? 0u : 1u);
    if (found.empty()) continue;
    EXPECT_EQ(found[0].title, c.title);
    EXPECT_TRUE(found[0].preferred);  // its finding's only fix, which an editor may apply at once
    std::string after = text;
    after.replace(found[0].replaced.begin, found[0].replaced.end - found[0].replaced.begin,
                  found[0].text);
    EXPECT_EQ(after, c.after);
  }
}

// A fix keeps its promise on the text that it makes: its finding goes (one
// of its kind fewer) and no error comes. One that would not is not
// offered: a "\#" that makes an unknown action, a control line that moves
// the lines after it to another section, a "\ " that makes a key too
// long. Held on random sources for every fix of every finding.
TEST(QuickFixes, NoneAddsAnErrorOrLeavesItsFinding) {
  const auto errors = [](const Analysis& analysis) {
    return std::count_if(
        analysis.findings.begin(), analysis.findings.end(),
        [](const PlacedFinding& f) { return f.record.severity() == Severity::error; });
  };
  const auto of_kind = [](const Analysis& analysis, Problem problem) {
    return std::count_if(analysis.findings.begin(), analysis.findings.end(),
                         [&](const PlacedFinding& f) { return f.record.problem() == problem; });
  };
  std::size_t checked = 0;
  const auto check = [&](const std::string& text) {
    const Analysis analysis = analyse(text);
    std::vector<std::size_t> all(analysis.findings.size());
    for (std::size_t i = 0; i < all.size(); ++i) all[i] = i;
    std::vector<std::string> titles;
    for (const QuickFix& fix : quick_fixes(analysis, text, all)) {
      std::string after = text;
      after.replace(fix.replaced.begin, fix.replaced.end - fix.replaced.begin, fix.text);
      const Analysis fixed = analyse(after);
      const PlacedFinding& finding = analysis.findings[fix.finding];
      SCOPED_TRACE(::testing::PrintToString(text) + ": " + fix.title + " -> " +
                   ::testing::PrintToString(after));
      EXPECT_LE(errors(fixed), errors(analysis) - (finding.record.severity() == Severity::error));
      EXPECT_LT(of_kind(fixed, finding.record.problem()),
                of_kind(analysis, finding.record.problem()));
      titles.push_back(fix.title);
      ++checked;
    }
    return titles;
  };
  const struct {
    std::string source;
    std::string_view never;  // a title that is not offered
  } cases[] = {
      {"q pipe# x\n", "Write '\\#' for '#'"},
      {"#line-edit\n  #command\nx left\n", "Write '#command' for '  #command'"},
      {"abcdefghijklmno pq quit\n", "Write '\\ ' for the blank"},
  };
  for (const auto& c : cases) {
    const std::vector<std::string> titles = check(c.source);
    EXPECT_EQ(std::count(titles.begin(), titles.end(), c.never), 0) << c.source;
  }
  const char* parts[] = {"q",
                         " ",
                         "quit",
                         "qiut",
                         "#",
                         "\\#",
                         "pipe",
                         "x",
                         "\n",
                         "\n",
                         "#env\n",
                         "A=b",
                         "A b",
                         "\t",
                         "\xc2\xa0",
                         "^@",
                         "\\0",
                         "left",
                         "#line-edit\n",
                         "  #command\n",
                         "#stop\n",
                         "\r",
                         "abcdefghijklmnop",
                         "\"x\""};
  std::mt19937 random(5151);
  for (int n = 0; n < 1500; ++n) {
    std::string text;
    for (int i = static_cast<int>(random() % 12); i >= 0; --i)
      text += parts[random() % std::size(parts)];
    check(text);
  }
  EXPECT_GT(checked, 1000u);
}

// Where the cursor leads: from a duplicate's key to the binding that takes
// effect, from an action to every binding of it (synonyms too, in its
// section only), from a key to every binding of the same bytes.
TEST(Navigation, DefinitionReferencesAndTheSameKeys) {
  const std::string text =
      "q quit\n^[ help\nx end\nq help\n\\e goto-end\n#line-edit\nq end\nq home\n";
  const Analysis analysis = analyse(text);
  const auto at = [&](std::string_view what, std::size_t nth = 0) {
    std::size_t found = text.find(what);
    while (nth-- > 0) found = text.find(what, found + 1);
    return found;
  };
  const auto parts = [&](const std::vector<Span>& spans) {
    std::vector<std::string> out;
    for (const Span span : spans)
      out.push_back(part(text, span) + "@" + std::to_string(span.begin));
    return out;
  };
  // The second "q" of the command section, and "\\e", the same byte as "^[".
  EXPECT_EQ(definition(analysis, at("q help")), Span({0, 1}));
  EXPECT_EQ(definition(analysis, at("\\e goto")), Span({7, 9}));
  EXPECT_FALSE(definition(analysis, 0));           // the first binding itself
  EXPECT_FALSE(definition(analysis, at("quit")));  // not on a key
  EXPECT_EQ(parts(references(analysis, text, at("end"))),
            (std::vector<std::string>{"end@" + std::to_string(at("end")),
                                      "goto-end@" + std::to_string(at("goto-end"))}));
  EXPECT_EQ(parts(references(analysis, text, at("end", 2))),
            (std::vector<std::string>{"end@" + std::to_string(at("end", 2))}));
  EXPECT_EQ(parts(same_keys(analysis, at("q help"))),
            (std::vector<std::string>{"q@0", "q@" + std::to_string(at("q help"))}));
  EXPECT_TRUE(same_keys(analysis, at("quit")).empty());
}

TEST(InlayHints, NameTheKeysThatTerminalsSend) {
  const std::string text = "\\e[1;5D back-line\nq quit\n\\e[A back-line\n";
  const Analysis analysis = analyse(text);
  const std::vector<InlayHint> hints = inlay_hints(analysis, {0, text.size()});
  ASSERT_EQ(hints.size(), 2u);
  EXPECT_EQ(hints[0].offset, 7u);
  EXPECT_EQ(hints[0].label, "Ctrl-Left");
  EXPECT_EQ(hints[1].label, "Up");
  EXPECT_EQ(inlay_hints(analysis, {20, 22}).size(), 0u);  // the line of q alone
}

TEST(SemanticTokens, EveryPartOfTheTextAndTheEscapesInside) {
  const std::string text = "# top\n\\e[A forw-search a\\tb  # c\n#env\nED\\ X = v\\e # d\n  # e\n";
  std::vector<std::string> got;
  for (const Token& token : semantic_tokens(analyse(text), text))
    got.push_back(std::to_string(static_cast<int>(token.kind)) + ":" + part(text, token.span));
  using K = Token::Kind;
  const auto row = [](K kind, std::string_view s) {
    return std::to_string(static_cast<int>(kind)) + ":" + std::string(s);
  };
  EXPECT_EQ(got, (std::vector<std::string>{
                     row(K::comment, "# top"), row(K::escape, "\\e"), row(K::key, "[A"),
                     row(K::action, "forw-search"), row(K::text, "a"), row(K::escape, "\\t"),
                     row(K::text, "b  "), row(K::comment, "# c"), row(K::control, "#env"),
                     row(K::name, "ED"), row(K::escape, "\\ "), row(K::name, "X"),
                     row(K::equals, "="), row(K::text, "v"), row(K::escape, "\\e"),
                     row(K::text, " "), row(K::comment, "# d"), row(K::comment, "# e")}));
}

// A carriage return alone is a line end to an editor, though not to the
// parser: a token across one is split there, and the CR is in neither part.
TEST(SemanticTokens, SplitAtACarriageReturnAlone) {
  const std::string text = "x examine a\rb # c\rd\n";
  std::vector<std::string> got;
  for (const Token& token : semantic_tokens(analyse(text), text))
    got.push_back(part(text, token.span));
  EXPECT_EQ(got, (std::vector<std::string>{"x", "examine", "a", "b ", "# c", "d"}));
}

TEST(Notices, EachFindingWithItsPlaceAndADuplicateWithTheBindingThatTakesEffect) {
  const std::string text = "q quit\nx quti\n\nq help\n";
  const std::vector<Notice> found = notices(analyse(text));
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0].level, Notice::Level::error);
  EXPECT_EQ(part(text, found[0].item), "quti");
  EXPECT_FALSE(found[0].related);
  EXPECT_EQ(found[1].level, Notice::Level::warning);
  EXPECT_EQ(found[1].item.begin, text.rfind('q'));
  ASSERT_TRUE(found[1].related);
  EXPECT_EQ(found[1].related->place, (Span{0, 1}));
}

TEST(Notices, FindingsPastTheLimitAreCountedInALastWord) {
  // A null character is an error of its own, and takes no room.
  std::string text = "q quit ";
  for (std::size_t i = 0; i < MAX_FINDINGS + 5; ++i) text += "\\0";
  const std::vector<Notice> found = notices(analyse(text));
  ASSERT_EQ(found.size(), MAX_FINDINGS + 1);
  EXPECT_EQ(found.back().level, Notice::Level::information);
  EXPECT_EQ(found.back().message, "5 more findings are not shown; mend these first");
  EXPECT_EQ(found.back().item, found[MAX_FINDINGS - 1].item);
  EXPECT_TRUE(found.back().code.empty());
}

TEST(Outline, SectionsHoldTheirEntriesAndFoldToTheirLastLineThatIsNotBlank) {
  const std::string text =
      "# keys\n"
      "q quit\n"
      "\\e[A back-line\n"
      "# a comment after the entries\n"
      "\n"
      "#stop\n"
      "#env\n"
      "LESS=-R\n"
      "\n";
  const Analysis analysis = analyse(text);
  const std::vector<OutlineSection> sections = outline(analysis, text);
  ASSERT_EQ(sections.size(), 2u);
  EXPECT_EQ(sections[0].name, "#command");
  EXPECT_EQ(sections[0].detail, "2 bindings");
  EXPECT_TRUE(sections[0].control.empty());
  EXPECT_EQ(part(text, sections[0].block), text.substr(0, text.find("\n#env")));
  ASSERT_EQ(sections[0].entries.size(), 2u);
  EXPECT_EQ(sections[0].entries[1].name, "\\e[A");
  EXPECT_EQ(sections[0].entries[1].detail, "back-line");
  EXPECT_EQ(part(text, sections[0].entries[1].key), "\\e[A");
  EXPECT_EQ(sections[1].detail, "1 variable");
  EXPECT_EQ(part(text, sections[1].control), "#env");
  EXPECT_EQ(sections[1].entries[0].detail, "-R");
  EXPECT_FALSE(sections[1].entries[0].binding);
  const std::vector<Span> spans = folds(analysis);
  ASSERT_EQ(spans.size(), 2u);
  EXPECT_EQ(spans[1], sections[1].block);
  // Comments alone start no block; a control line does, with nothing in it.
  EXPECT_TRUE(outline(analyse("# only\n# comments\n"), "# only\n# comments\n").empty());
  EXPECT_EQ(outline(analyse("#env\n"), "#env\n").at(0).detail, "0 variables");
  // A key or a name of no bytes gets a name all the same.
  const std::string empty = "\\0 quit\n#env\n^@=x\n";
  const std::vector<OutlineSection> nameless = outline(analyse(empty), empty);
  ASSERT_EQ(nameless.size(), 2u);
  EXPECT_EQ(nameless[0].entries.at(0).name, "(empty key)");
  EXPECT_EQ(nameless[1].entries.at(0).name, "(empty name)");
}

// The parser gives an editor the same lines whether or not it looks for
// warnings, and none past the line that filled a section.
class Lines final : public LineSink {
 public:
  void line(const LineRecord& record) override {
    seen += std::to_string(record.number) + ":" + std::to_string(static_cast<int>(record.kind)) +
            ":" + std::string(text_of(record.line)) + ";";
  }
  std::string seen;
};

TEST(LineRecords, TheSameWithAndWithoutWarningsAndNoneAfterAFullSection) {
  std::string source = "# keys\n#command\nq quit\n\n#env\nA=b\r\n#stop\nx";
  for (int i = 0; i < 50; ++i) source += "\nk" + std::to_string(i) + " quit";
  std::string seen[2];
  for (const bool warnings : {false, true}) {
    CollectingSink records;
    Lines lines;
    ParserState state(records, warnings);
    state.line_sink = &lines;
    EXPECT_EQ(compile_source(state, bytes_of(source)), Flow::go_on);
    seen[warnings] = lines.seen;
  }
  EXPECT_EQ(seen[0], seen[1]);
  EXPECT_TRUE(seen[0].starts_with("2:0:#command;3:1:q quit;5:0:#env;6:2:A=b;7:0:#stop;8:2:x;"))
      << seen[0];

  std::string full = "#env\n";
  for (int i = 0; i < 100; ++i) full += "NAME" + std::to_string(i) + "=value\n";
  CollectingSink records;
  Lines lines;
  ParserState state(records);
  state.line_sink = &lines;
  EXPECT_EQ(compile_source(state, bytes_of(full)), Flow::section_full);
  const std::int64_t last = records.records.back().line;
  EXPECT_EQ(lines.seen.find(";" + std::to_string(last) + ":"), std::string::npos);
  EXPECT_NE(lines.seen.find(";" + std::to_string(last - 1) + ":"), std::string::npos);
}

}  // namespace
}  // namespace tarnkey::editor
