// The server's side of the protocol, in memory: the lifecycle and its
// errors, positions in both encodings, documents and their changes, and
// what each feature answers.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "session.h"
#include "vocabulary/actions.h"

namespace tarnkey::lsp::testing {
namespace {

// Whether `actual` holds everything of `expected`: the same scalars, and
// for objects each key of `expected` with a value that it holds in turn.
bool holds(const Json& actual, const Json& expected) {
  if (!expected.is_object()) return actual == expected;
  if (!actual.is_object()) return false;
  for (const auto& [key, value] : expected.items())
    if (!actual.contains(key) || !holds(actual[key], value)) return false;
  return true;
}

struct Exchange {
  const char* what;
  bool initialized;
  std::vector<std::string> before;  // bodies sent first, whose answers do not count
  std::string body;
  std::vector<Json> answers;  // what the server sends for `body`, each held by the answer
};

TEST(Protocol, AnswersEachMessageAsTheProtocolSays) {
  const std::string hover =
      R"({"jsonrpc":"2.0","id":7,"method":"textDocument/hover","params":{"textDocument":{"uri":"file:///t.ini"},"position":{"line":0,"character":0}}})";
  const std::string open =
      R"({"jsonrpc":"2.0","method":"textDocument/didOpen","params":{"textDocument":{"uri":"file:///t.ini","languageId":"tarnkey","version":1,"text":"q quit\n"}}})";
  const std::string shutdown = R"({"jsonrpc":"2.0","id":1,"method":"shutdown"})";
  const auto error = [](Json id, int code) {
    return Json{{"id", id}, {"error", {{"code", code}}}};
  };
  const Exchange exchanges[] = {
      {"a request before initialize", false, {}, hover, {error(7, -32002)}},
      {"a notification before initialize", false, {}, open, {}},
      {"initialize twice",
       true,
       {},
       R"({"jsonrpc":"2.0","id":2,"method":"initialize","params":{"capabilities":{}}})",
       {error(2, -32600)}},
      {"an unknown request",
       true,
       {},
       R"({"jsonrpc":"2.0","id":"x","method":"no/such"})",
       {error("x", -32601)}},
      {"an unknown notification", true, {}, R"({"jsonrpc":"2.0","method":"no/such"})", {}},
      {"a cancellation",
       true,
       {},
       R"({"jsonrpc":"2.0","method":"$/cancelRequest","params":{"id":3}})",
       {}},
      {"a $/ notification", true, {}, R"({"jsonrpc":"2.0","method":"$/setTrace","params":{}})", {}},
      {"a $/ request",
       true,
       {},
       R"({"jsonrpc":"2.0","id":4,"method":"$/ping"})",
       {error(4, -32601)}},
      {"a response from the client", true, {}, R"({"jsonrpc":"2.0","id":9,"result":null})", {}},
      {"invalid JSON", true, {}, R"({"jsonrpc":"2.0","id":5,"method":)", {error(nullptr, -32700)}},
      {"invalid UTF-8 in a text",
       true,
       {},
       "{\"jsonrpc\":\"2.0\",\"method\":\"textDocument/didOpen\",\"params\":{\"textDocument\":"
       "{\"uri\":\"file:///t.ini\",\"version\":1,\"text\":\"q \xff quit\\n\"}}}",
       {error(nullptr, -32700)}},
      {"an array", true, {}, "[1, 2]", {error(nullptr, -32600)}},
      {"no jsonrpc", true, {}, R"({"id":6,"method":"shutdown"})", {error(6, -32600)}},
      {"an id of the wrong type",
       true,
       {},
       R"({"jsonrpc":"2.0","id":[1],"method":"shutdown"})",
       {error(nullptr, -32600)}},
      {"a position of the wrong type",
       true,
       {open},
       R"({"jsonrpc":"2.0","id":8,"method":"textDocument/hover","params":{"textDocument":{"uri":"file:///t.ini"},"position":{"line":"0","character":0}}})",
       {error(8, -32602)}},
      {"parameters missing",
       true,
       {open},
       R"({"jsonrpc":"2.0","id":8,"method":"textDocument/completion"})",
       {error(8, -32602)}},
      {"a document that is not open", true, {}, hover, {error(7, -32602)}},
      {"a request after shutdown", true, {shutdown}, hover, {error(7, -32600)}},
      {"shutdown", true, {}, shutdown, {{{"id", 1}, {"result", nullptr}}}},
      {"a change of a document that is not open",
       true,
       {},
       R"({"jsonrpc":"2.0","method":"textDocument/didChange","params":{"textDocument":{"uri":"file:///n.ini","version":2},"contentChanges":[{"range":{"start":{"line":0,"character":0},"end":{"line":0,"character":0}},"text":"x"}]}})",
       {{{"method", "window/logMessage"}, {"params", {{"type", 1}}}},
        {{"method", "window/showMessage"}, {"params", {{"type", 2}}}}}},
      {"a change of a document that is not open, whose second change is bad",
       true,
       {},
       R"({"jsonrpc":"2.0","method":"textDocument/didChange","params":{"textDocument":{"uri":"file:///n.ini","version":2},"contentChanges":[{"text":"q quit\n"},{"text":5}]}})",
       {{{"method", "window/logMessage"}, {"params", {{"type", 1}}}}}},
      {"a bad change of an open document",
       true,
       {open},
       R"({"jsonrpc":"2.0","method":"textDocument/didChange","params":{"textDocument":{"uri":"file:///t.ini","version":2},"contentChanges":[{"text":5}]}})",
       {{{"method", "window/logMessage"}}}},
  };
  for (const Exchange& exchange : exchanges) {
    Session session(exchange.initialized);
    for (const std::string& body : exchange.before) session.take(body);
    const std::vector<Json> answers = session.take(exchange.body);
    ASSERT_EQ(answers.size(), exchange.answers.size()) << exchange.what << ": " << Json(answers);
    for (std::size_t i = 0; i < answers.size(); ++i) {
      EXPECT_TRUE(holds(answers[i], exchange.answers[i])) << exchange.what << ": " << answers[i];
      EXPECT_EQ(answers[i]["jsonrpc"], "2.0") << exchange.what;
    }
    EXPECT_FALSE(session.status) << exchange.what;
  }
}

// An editor that changes a document it never opened, as Neovim 0.7 does
// after a rename: a change of the whole text opens it; changes of ranges
// cannot be checked, which the user is told once.
TEST(Protocol, ADocumentChangedWithoutBeingOpened) {
  Session session;
  const auto shown = [](const std::vector<Json>& sent) {
    return std::count_if(sent.begin(), sent.end(),
                         [](const Json& m) { return m["method"] == "window/showMessage"; });
  };
  std::vector<Json> sent;
  for (int i = 0; i < 2; ++i) {
    const std::vector<Json> more = session.message(
        {{"jsonrpc", "2.0"},
         {"method", "textDocument/didChange"},
         {"params",
          {{"textDocument", {{"uri", "file:///renamed.tarnkey"}, {"version", 3 + i}}},
           {"contentChanges", {{{"range", range(0, 0, 0, 0)}, {"text", "q"}}}}}}});
    sent.insert(sent.end(), more.begin(), more.end());
  }
  EXPECT_EQ(shown(sent), 1) << Json(sent);
  EXPECT_EQ(sent[1]["method"], "window/showMessage");
  EXPECT_NE(sent[1]["params"]["message"].get<std::string>().find("file:///renamed.tarnkey"),
            std::string::npos);
  // A whole text followed by a bad change: the message is refused whole,
  // and the document stays unopened.
  const std::vector<Json> refused =
      session.message({{"jsonrpc", "2.0"},
                       {"method", "textDocument/didChange"},
                       {"params",
                        {{"textDocument", {{"uri", "file:///half.tarnkey"}, {"version", 1}}},
                         {"contentChanges", {{{"text", "q quit\n"}}, {{"text", 5}}}}}}});
  ASSERT_EQ(refused.size(), 1u) << Json(refused);
  EXPECT_EQ(refused[0]["method"], "window/logMessage");
  EXPECT_EQ(session.request("textDocument/semanticTokens/full",
                            {{"textDocument", {{"uri", "file:///half.tarnkey"}}}})["code"],
            -32602);
  // A change of the whole text: its diagnostics come, as an opened one's.
  const Json diagnostics = session.change(nullptr, "q qiut\n", "file:///whole.tarnkey");
  ASSERT_EQ(diagnostics.size(), 1u) << diagnostics;
  EXPECT_EQ(diagnostics[0]["code"], "unknown-action");
}

TEST(Protocol, ExitEndsWithZeroOnlyAfterShutdown) {
  for (const bool shut_down : {true, false}) {
    Session session;
    if (shut_down) session.request("shutdown", nullptr);
    EXPECT_EQ(session.server.end_of_input(), shut_down ? 0 : 1);
    EXPECT_TRUE(session.take(R"({"jsonrpc":"2.0","method":"exit"})").empty());
    EXPECT_EQ(session.status, shut_down ? 0 : 1);
  }
}

TEST(Protocol, InitializeNamesTheServerAndItsCapabilities) {
  Session session(false);
  const Json result =
      session.request("initialize", {{"capabilities", Json::object()}, {"processId", 1}});
  EXPECT_EQ(result["serverInfo"]["name"], "tarnkey-lsp");
  EXPECT_EQ(result["serverInfo"]["version"], TARNKEY_VERSION);
  const Json& capabilities = result["capabilities"];
  EXPECT_EQ(capabilities["positionEncoding"], "utf-16");
  EXPECT_EQ(capabilities["textDocumentSync"]["change"], 2);  // incremental
  EXPECT_TRUE(capabilities["textDocumentSync"]["openClose"]);
  for (const char* provider : {"hoverProvider", "documentSymbolProvider", "foldingRangeProvider"})
    EXPECT_EQ(capabilities[provider], true) << provider;
  EXPECT_EQ(capabilities["codeActionProvider"]["codeActionKinds"], Json({"quickfix"}));
  EXPECT_TRUE(capabilities.contains("completionProvider"));
}

// An error after a tab, a word of two-byte UTF-8 and an emoji, in the
// units that each client counts.
TEST(Positions, ColumnsInTheEncodingThatTheClientAgreedTo) {
  const std::string source = "\t\xc3\xa9\xf0\x9f\x98\x80 qiut\n";
  struct {
    Json encodings;
    const char* agreed;
    int begin, end;  // of the action
    int emoji, key_end;
  } const cases[] = {
      {Json::array({"utf-8", "utf-16"}), "utf-8", 8, 12, 3, 7},
      {Json::array({"utf-16"}), "utf-16", 5, 9, 2, 4},
      {Json::array({"utf-32"}), "utf-16", 5, 9, 2, 4},
      {nullptr, "utf-16", 5, 9, 2, 4},
  };
  for (const auto& c : cases) {
    Json capabilities = Json::object();
    if (!c.encodings.is_null()) capabilities["general"]["positionEncodings"] = c.encodings;
    Session session(false);
    EXPECT_EQ(session.request("initialize",
                              {{"capabilities", capabilities}})["capabilities"]["positionEncoding"],
              c.agreed);
    session.notify("initialized", Json::object());
    const Json diagnostics = session.open(source);
    ASSERT_EQ(diagnostics.size(), 1u) << diagnostics;
    EXPECT_EQ(diagnostics[0]["range"], range(0, c.begin, 0, c.end)) << c.agreed;
    // And back: a hover within the emoji is on the key.
    EXPECT_EQ(session.at("textDocument/hover", 0, c.emoji + 1)["range"], range(0, 1, 0, c.key_end))
        << c.agreed;
  }
}

TEST(Positions, AColumnWithinACharacterIsItsStart) {
  Session session(true, {{"general", {{"positionEncodings", {"utf-8"}}}}});
  session.open("\xc3\xa9\xc3\xa9 quit\n");
  // Byte 3 is within the second character: the text goes before it, and
  // stays UTF-8. The source stays clean, so nothing is published again.
  EXPECT_EQ(session.change(range(0, 3, 0, 3), "x"), "nothing published");
  EXPECT_EQ(
      session.at("textDocument/hover", 0, 0)["contents"]["value"],
      "Key \xc3\xa9x\xc3\xa9: the 5 bytes C3 A9 78 C3 A9.\nBound on no other line of the command "
      "section.");
}

TEST(Positions, LinesAsTheClientCountsThem) {
  Session session;
  // A CR alone ends a line for the client; for the compiler it is a
  // character of the action word.
  Json diagnostics = session.open("q quit\rx qiut\n# a\r\n\\q quit\n");
  ASSERT_EQ(diagnostics.size(), 2u) << diagnostics;
  EXPECT_EQ(diagnostics[0]["range"], range(0, 2, 1, 1));
  EXPECT_EQ(diagnostics[1]["range"], range(3, 0, 3, 2));  // after a CR LF
  // Past the end of a line, and of the document: clamped.
  EXPECT_TRUE(session.at("textDocument/hover", 99, 99).is_null());
  EXPECT_TRUE(session.at("textDocument/hover", 3, 500).is_null());
  diagnostics = session.change(range(40, 0, 50, 9), "\nz qiut");
  ASSERT_EQ(diagnostics.size(), 3u) << diagnostics;
  EXPECT_EQ(diagnostics[2]["range"], range(5, 2, 5, 6));
}

TEST(Documents, FollowEachChangeAndEachDocument) {
  Session session;
  EXPECT_EQ(session.open("q quit\n"), Json::array());
  // Incremental: "quit" becomes "qiut", and back.
  Json diagnostics = session.change(range(0, 3, 0, 5), "iu");
  ASSERT_EQ(diagnostics.size(), 1u);
  EXPECT_EQ(diagnostics[0]["code"], "unknown-action");
  EXPECT_EQ(session.sent[0]["params"]["version"], session.version);
  EXPECT_EQ(session.change(range(0, 3, 0, 5), "ui"), Json::array());
  // Several changes in one message, in order; then the whole text.
  session.message({{"jsonrpc", "2.0"},
                   {"method", "textDocument/didChange"},
                   {"params",
                    {{"textDocument", {{"uri", "file:///t.ini"}, {"version", 9}}},
                     {"contentChanges",
                      {{{"range", range(0, 6, 0, 6)}, {"text", "\nx"}},
                       {{"range", range(1, 1, 1, 1)}, {"text", " nosuch"}}}}}}});
  ASSERT_EQ(session.sent.size(), 1u);
  EXPECT_EQ(session.sent[0]["params"]["version"], 9);
  EXPECT_EQ(session.sent[0]["params"]["diagnostics"][0]["range"], range(1, 2, 1, 8));
  EXPECT_EQ(session.change(nullptr, "q quit\n").size(), 0u);
  // A second document has its own diagnostics; closing it clears them.
  EXPECT_EQ(session.open("\\q quit\n", "file:///u.ini").size(), 1u);
  EXPECT_EQ(session.at("textDocument/hover", 0, 0)["contents"]["value"],
            "Key q: the byte 71.\nBound on no other line of the command section.");
  session.notify("textDocument/didClose", {{"textDocument", {{"uri", "file:///u.ini"}}}});
  ASSERT_EQ(session.sent.size(), 1u);
  EXPECT_EQ(session.sent[0]["params"],
            Json({{"uri", "file:///u.ini"}, {"diagnostics", Json::array()}}));
  EXPECT_EQ(session.at("textDocument/hover", 0, 0, "file:///u.ini")["code"], -32602);
  EXPECT_EQ(session.server.document_bytes(), 7u);
}

TEST(Documents, KeepTheirLineStartsThroughEveryEdit) {
  // Random edits of LFs, CRs and CR LFs, pairs of them made and broken:
  // the table of line starts is always the one that the whole text gives.
  std::mt19937 random(37);
  const std::string pieces[] = {"\n", "\r", "\r\n", "a", "bc", "\xC3\xA9", "\n\r", ""};
  Document document("", 1);
  std::string expected;  // the same edits, made on a plain string
  for (int i = 0; i < 3000; ++i) {
    const Document before(expected, 1);
    std::uniform_int_distribution<int> line(0, static_cast<int>(before.lines().starts.size()));
    std::uniform_int_distribution<int> column(0, 3);
    const Position start{line(random), column(random)};
    const Position end{start.line + (random() % 4 == 0), column(random)};
    const std::string text = pieces[random() % 8] + pieces[random() % 8];
    const std::size_t from = offset_of(before.lines(), start, Encoding::utf8);
    const std::size_t to = std::max(from, offset_of(before.lines(), end, Encoding::utf8));
    expected.replace(from, to - from, text);
    document.change(Range{start, end}, text, Encoding::utf8);
    // Reading the text closes the gap that changes leave: a few changes
    // come between the looks.
    if (i % 5 != 0) continue;
    ASSERT_EQ(document.text(), expected) << i;
    const Document fresh(expected, 1);
    ASSERT_TRUE(std::equal(document.lines().starts.begin(), document.lines().starts.end(),
                           fresh.lines().starts.begin(), fresh.lines().starts.end()))
        << i << ": " << ::testing::PrintToString(expected);
  }
}

TEST(Documents, AHugeLineOrColumnIsTheEndNeverTheStart) {
  Session session;
  session.open("q quit\n");
  // 2^63 and 2^64 - 1, which a signed number would wrap to the start.
  for (const std::uint64_t huge : {std::uint64_t{1} << 63, ~std::uint64_t{0}}) {
    const Json end = {{"line", huge}, {"character", huge}};
    session.message({{"jsonrpc", "2.0"},
                     {"method", "textDocument/didChange"},
                     {"params",
                      {{"textDocument", {{"uri", "file:///t.ini"}, {"version", 2}}},
                       {"contentChanges",
                        {{{"range", {{"start", end}, {"end", end}}}, {"text", "x qiut\n"}}}}}}});
  }
  const Json diagnostics = session.sent.back()["params"]["diagnostics"];
  ASSERT_EQ(diagnostics.size(), 2u);
  EXPECT_EQ(diagnostics[0]["range"], range(1, 2, 1, 6));
  EXPECT_EQ(diagnostics[1]["range"], range(2, 2, 2, 6));
  EXPECT_EQ(session.server.document_bytes(), 21u);
}

TEST(Diagnostics, ADuplicateKeyPointsAtTheEarlierBinding) {
  Session session;
  const Json diagnostics = session.open("# keys\nq quit\nx help\nq help\n");
  ASSERT_EQ(diagnostics.size(), 1u);
  EXPECT_EQ(diagnostics[0]["code"], "duplicate-key");
  EXPECT_EQ(diagnostics[0]["severity"], 2);
  EXPECT_EQ(diagnostics[0]["source"], "tarnkey");
  EXPECT_EQ(diagnostics[0]["range"], range(3, 0, 3, 1));
  EXPECT_EQ(diagnostics[0]["relatedInformation"][0]["location"],
            Json({{"uri", "file:///t.ini"}, {"range", range(1, 0, 1, 1)}}));
}

TEST(Diagnostics, ThoseThatDidNotChangeAreNotSentAgain) {
  Session session;
  EXPECT_EQ(session.open("x qiut\n# a comment\n").size(), 1u);
  // A keystroke in the comment changes no diagnostic.
  EXPECT_EQ(session.change(range(1, 11, 1, 11), "s"), "nothing published");
  // One before the finding moves it; mending it clears the list.
  EXPECT_EQ(session.change(range(0, 0, 0, 0), " ")[0]["range"], range(0, 3, 0, 7));
  EXPECT_EQ(session.change(range(0, 3, 0, 7), "quit"), Json::array());
  EXPECT_EQ(session.change(range(1, 0, 1, 0), "#"), "nothing published");
}

// Hovers, completions and symbols as a client gets them: each range holds
// its position and stays on one line, and no symbol is nameless.
TEST(Protocol, RangesHoldTheirPositionAndNamesAreNeverEmpty) {
  Session session;
  session.open("#stop now\rq qu\r\\0 quit\n");
  EXPECT_EQ(session.at("textDocument/hover", 0, 7)["range"], range(0, 0, 0, 9));
  const Json items = session.at("textDocument/completion", 0, 5)["items"];
  ASSERT_FALSE(items.empty());
  const Json symbols = session.request("textDocument/documentSymbol",
                                       {{"textDocument", {{"uri", "file:///t.ini"}}}});
  for (const Json& section : symbols) {
    EXPECT_NE(section["name"], "");
    for (const Json& child : section["children"]) EXPECT_NE(child["name"], "") << symbols;
  }
  // In a source of CRs alone, a completion's edit stays on the line that
  // the client sees.
  session.change(nullptr, "q qu\rx y\r");
  const Json edit = session.at("textDocument/completion", 0, 3)["items"][0]["textEdit"]["range"];
  EXPECT_EQ(edit, range(0, 2, 0, 4));
}

TEST(Diagnostics, AtMostAThousandAndThenHowManyMore) {
  Session session;
  std::string source;
  for (int line = 0; line < 3; ++line) {
    source += "x examine ";
    for (int n = 0; n < 500; ++n) source += "\\0";
    source += "\n";
  }
  const Json diagnostics = session.open(source);
  ASSERT_EQ(diagnostics.size(), 1001u);
  EXPECT_EQ(diagnostics[1000]["severity"], 3);
  EXPECT_EQ(diagnostics[1000]["message"], "500 more findings are not shown; mend these first");
}

bool has_label(const Json& completion, const std::string& label) {
  for (const Json& item : completion["items"])
    if (item["label"] == label) return true;
  return false;
}

TEST(Completion, TheActionsOfTheLinesSectionAtTheActionOnly) {
  struct {
    const char* source;
    int line, character;
    const char* offers;  // an item that must be there, or "" for none at all
    const char* not_offered;
  } const cases[] = {
      {"q \n", 0, 2, "quit", "up"},
      {"q qu\n", 0, 4, "quit", "up"},
      {"q qu\n", 0, 2, "quit", "up"},
      {"q\t\tqu\n", 0, 3, "quit", "up"},
      {"#line-edit\nx \n", 1, 2, "up", "quit"},
      {"#line-edit\n#command\nx \n", 2, 2, "quit", "up"},
      {"#\n", 0, 1, "#line-edit", "quit"},
      {"#li\n", 0, 3, "#stop", "quit"},
      {"q quit\n", 0, 0, "", ""},          // in the key
      {"q quit\n", 0, 1, "", ""},          // right after it
      {"q\n", 0, 1, "", ""},               // right after a key without an action
      {"# a comment\n", 0, 5, "", ""},     // in a comment
      {"x examine foo\n", 0, 12, "", ""},  // in the extra text
      {"#env\nA=b\n", 1, 2, "", ""},       // in a variable line
      {"q quit # note\n", 0, 10, "", ""},  // in a comment after a binding
      {"  #co\n", 0, 4, "", ""},           // not at the start of the line
  };
  for (const auto& c : cases) {
    Session session;
    session.open(c.source);
    const Json completion = session.at("textDocument/completion", c.line, c.character);
    if (*c.offers == 0) {
      EXPECT_EQ(completion["items"], Json::array()) << c.source << c.character;
      continue;
    }
    EXPECT_TRUE(has_label(completion, c.offers)) << c.source << c.character;
    EXPECT_FALSE(has_label(completion, c.not_offered)) << c.source << c.character;
  }
  Session session;
  session.open("q qu\n#li");
  const Json actions = session.at("textDocument/completion", 0, 3);
  ASSERT_EQ(actions["items"].size(), COMMAND_ACTIONS.size());
  for (const Json& item : actions["items"]) {
    if (item["label"] != "quit") continue;
    EXPECT_EQ(item["detail"], "code 24");
    EXPECT_EQ(item["documentation"], "Leave the pager.");
    EXPECT_EQ(item["textEdit"]["range"], range(0, 2, 0, 4));
  }
  const Json words = session.at("textDocument/completion", 1, 3);
  ASSERT_EQ(words["items"].size(), 4u);
  EXPECT_EQ(words["items"][0]["textEdit"],
            Json({{"range", range(1, 1, 1, 3)}, {"newText", "line-edit"}}));
  EXPECT_EQ(words["items"][0]["label"], "#line-edit");
  EXPECT_EQ(words["items"][0]["insertText"], "line-edit");
}

TEST(Formatting, TheWholeDocumentOrTheLinesOfARange) {
  Session session;
  session.open("q quit\n\xc3\xa9   back-line\n  x\tquit  # c\n");
  const Json whole = session.request("textDocument/formatting",
                                     {{"textDocument", {{"uri", "file:///t.ini"}}},
                                      {"options", {{"tabSize", 4}, {"insertSpaces", true}}}});
  EXPECT_EQ(whole, Json::parse(R"([
    {"range":{"start":{"line":1,"character":0},"end":{"line":1,"character":13}},"newText":"\u00e9 back-line"},
    {"range":{"start":{"line":2,"character":0},"end":{"line":2,"character":13}},"newText":"x quit  # c"}])"));
  const Json part = session.request("textDocument/rangeFormatting",
                                    {{"textDocument", {{"uri", "file:///t.ini"}}},
                                     {"range", range(2, 1, 2, 1)},
                                     {"options", {{"tabSize", 4}, {"insertSpaces", true}}}});
  ASSERT_EQ(part.size(), 1u);
  EXPECT_EQ(part[0], whole[1]);
}

// A hint for each key of the range that a terminal's key is known to send.
TEST(Navigation, AnInlayHintForEachNamedKey) {
  Session session;
  session.open("\\e[A back-line\n\\e[B forw-line\n");
  const Json hints =
      session.request("textDocument/inlayHint",
                      {{"textDocument", {{"uri", "file:///t.ini"}}}, {"range", range(0, 0, 2, 0)}});
  EXPECT_EQ(hints, Json::parse(R"([{"label":"Up","paddingLeft":true,
                                    "position":{"line":0,"character":4}},
                                   {"label":"Down","paddingLeft":true,
                                    "position":{"line":1,"character":4}}])"));
}

// Definition, references and highlights in the session's positions, inlay
// hints, and semantic tokens whole and as a delta from the last sent.
TEST(Navigation, LocationsHighlightsHintsAndTokens) {
  Session session;
  session.open("q quit\n\\e[1;5D help\nq help\n");
  EXPECT_EQ(session.at("textDocument/definition", 2, 0),
            Json({{"uri", "file:///t.ini"}, {"range", range(0, 0, 0, 1)}}));
  EXPECT_EQ(session.at("textDocument/definition", 0, 0), nullptr);
  EXPECT_EQ(session.at("textDocument/references", 1, 9),
            Json::array({{{"uri", "file:///t.ini"}, {"range", range(1, 8, 1, 12)}},
                         {{"uri", "file:///t.ini"}, {"range", range(2, 2, 2, 6)}}}));
  EXPECT_EQ(session.at("textDocument/documentHighlight", 0, 0),
            Json::array({{{"range", range(0, 0, 0, 1)}, {"kind", 1}},
                         {{"range", range(2, 0, 2, 1)}, {"kind", 1}}}));
  const Json hints =
      session.request("textDocument/inlayHint",
                      {{"textDocument", {{"uri", "file:///t.ini"}}}, {"range", range(0, 0, 3, 0)}});
  EXPECT_EQ(hints, Json::parse(R"([{"label":"Ctrl-Left","paddingLeft":true,
                                    "position":{"line":1,"character":7}}])"));
  const Json params = {{"textDocument", {{"uri", "file:///t.ini"}}}};
  const Json full = session.request("textDocument/semanticTokens/full", params);
  // q (key), quit (action); \e (escape), [1;5D (key), help; q, help.
  EXPECT_EQ(full["data"], Json::parse("[0,0,1,2,0, 0,2,4,3,0, 1,0,2,7,0, 0,2,5,2,0, 0,6,4,3,0,"
                                      " 1,0,1,2,0, 0,2,4,3,0]"));
  // A comment typed at the end: one edit, of the token it adds.
  session.change(range(2, 6, 2, 6), " # c");
  Json delta = params;
  delta["previousResultId"] = full["resultId"];
  const Json changed = session.request("textDocument/semanticTokens/full/delta", delta);
  EXPECT_NE(changed["resultId"], full["resultId"]);
  EXPECT_EQ(changed["edits"], Json::parse(R"([{"start":35,"deleteCount":0,"data":[0,5,3,0,0]}])"));
  // Nothing changed since: no edit; an id that was not the last sent: all.
  delta["previousResultId"] = changed["resultId"];
  EXPECT_EQ(session.request("textDocument/semanticTokens/full/delta", delta)["edits"],
            Json::array());
  delta["previousResultId"] = full["resultId"];
  EXPECT_EQ(session.request("textDocument/semanticTokens/full/delta", delta)["data"].size(), 40u);
}

TEST(Hover, OnKeysActionsAndControlLines) {
  Session session;
  session.open("\\e[A back-line\nG end\n#line-edit\n\\e[A up\n#stop\n");
  const auto text = [&](int line, int character) {
    return session.at("textDocument/hover", line, character)["contents"]["value"];
  };
  EXPECT_EQ(text(0, 1),
            "Key \\e[A: the 3 bytes 1B 5B 41, which Up usually sends.\n"
            "Also bound on line 4 (line-edit section).");
  EXPECT_EQ(text(0, 6), "back-line: Scroll back one line.\nCode 2 in the command section.");
  EXPECT_EQ(text(1, 3),
            "end: Go to the end of the file.\nCode 16 in the command section.\n"
            "The same action: goto-end.");
  EXPECT_EQ(text(2, 1),
            "#line-edit selects the line-edit section.\n"
            "The source uses 7 of the section's 500 bytes.");
  EXPECT_EQ(text(4, 2),
            "#stop adds a stop entry to the line-edit section: the pager's own bindings of the "
            "section end there.\nThe source uses 7 of the section's 500 bytes.");
  EXPECT_TRUE(session.at("textDocument/hover", 0, 4).is_null());  // between the two
  EXPECT_EQ(session.at("textDocument/hover", 0, 6)["range"], range(0, 5, 0, 14));
}

TEST(Capabilities, AnOlderClientGetsFlatSymbolsAndCommands) {
  // A client that says nothing of hierarchies or code-action literals.
  Session session(true, {{"textDocument", Json::object()}});
  session.open("q qiut\n#env\nA=b\n");
  const Json symbols = session.request("textDocument/documentSymbol",
                                       {{"textDocument", {{"uri", "file:///t.ini"}}}});
  ASSERT_EQ(symbols.size(), 4u) << symbols;
  EXPECT_EQ(symbols[1],
            Json({{"name", "q"},
                  {"kind", 20},
                  {"location", {{"uri", "file:///t.ini"}, {"range", range(0, 0, 0, 6)}}},
                  {"containerName", "#command"}}));
  EXPECT_EQ(symbols[3]["containerName"], "#env");
  EXPECT_FALSE(symbols[0].contains("children"));
  // A quick fix comes as a command, which the server carries out by asking
  // the client to apply its edit.
  const Json commands =
      session.request("textDocument/codeAction", {{"textDocument", {{"uri", "file:///t.ini"}}},
                                                  {"range", range(0, 3, 0, 3)},
                                                  {"context", {{"diagnostics", Json::array()}}}});
  ASSERT_EQ(commands.size(), 1u) << commands;
  EXPECT_EQ(commands[0]["title"], "Write 'quit' for 'qiut'");
  EXPECT_EQ(commands[0]["command"], "tarnkey.applyFix");
  const std::vector<Json> sent = session.message(
      {{"jsonrpc", "2.0"},
       {"id", 50},
       {"method", "workspace/executeCommand"},
       {"params", {{"command", "tarnkey.applyFix"}, {"arguments", commands[0]["arguments"]}}}});
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0]["method"], "workspace/applyEdit");
  EXPECT_EQ(sent[0]["params"]["edit"]["changes"]["file:///t.ini"][0]["newText"], "quit");
  EXPECT_EQ(sent[1], Json({{"jsonrpc", "2.0"}, {"id", 50}, {"result", nullptr}}));
  // The client's answer to that request is taken and dropped.
  EXPECT_EQ(
      session.message({{"jsonrpc", "2.0"}, {"id", sent[0]["id"]}, {"result", {{"applied", true}}}}),
      std::vector<Json>{});
  EXPECT_EQ(session.request("workspace/executeCommand",
                            {{"command", "other"}, {"arguments", Json::array()}})["code"],
            -32602);
  // An edit that the server did not offer is not sent on, however well it
  // is formed.
  for (const Json& edit :
       {Json({{"changes", 5}}),
        Json({{"changes",
               {{"file:///other.ini",
                 Json::array({{{"range", range(0, 0, 0, 0)}, {"newText", "rm -rf"}}})}}}})}) {
    const std::vector<Json> refused = session.message(
        {{"jsonrpc", "2.0"},
         {"id", 51},
         {"method", "workspace/executeCommand"},
         {"params", {{"command", "tarnkey.applyFix"}, {"arguments", {"Write it", edit}}}}});
    ASSERT_EQ(refused.size(), 1u) << Json(refused);
    EXPECT_EQ(refused[0]["error"]["code"], -32602) << refused[0];
  }
}

TEST(Outline, SectionsHoldTheirEntriesAndFold) {
  Session session;
  session.open("# bindings\nq quit\n\n#line-edit\n\\e[A up\n\n#env\nLESS=-R\n\n");
  const Json symbols = session.request("textDocument/documentSymbol",
                                       {{"textDocument", {{"uri", "file:///t.ini"}}}});
  ASSERT_EQ(symbols.size(), 3u) << symbols;
  const char* names[] = {"#command", "#line-edit", "#env"};
  const char* children[] = {"q", "\\e[A", "LESS"};
  const int starts[] = {0, 3, 6}, ends[] = {1, 4, 7};
  const int kinds[] = {20, 20, 13};  // the protocol's Key, Key, Variable
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(symbols[i]["name"], names[i]);
    EXPECT_EQ(symbols[i]["kind"], 3);  // Namespace
    ASSERT_EQ(symbols[i]["children"].size(), 1u);
    EXPECT_EQ(symbols[i]["children"][0]["name"], children[i]);
    EXPECT_EQ(symbols[i]["children"][0]["kind"], kinds[i]);
    EXPECT_EQ(symbols[i]["range"]["start"]["line"], starts[i]);
    EXPECT_EQ(symbols[i]["range"]["end"]["line"], ends[i]);
  }
  EXPECT_EQ(symbols[1]["children"][0]["detail"], "up");
  EXPECT_EQ(symbols[2]["children"][0]["detail"], "-R");
  EXPECT_EQ(symbols[2]["detail"], "1 variable");
  const Json folds =
      session.request("textDocument/foldingRange", {{"textDocument", {{"uri", "file:///t.ini"}}}});
  EXPECT_EQ(folds, Json::parse(R"([{"startLine":0,"endLine":1,"kind":"region"},
      {"startLine":3,"endLine":4,"kind":"region"},{"startLine":6,"endLine":7,"kind":"region"}])"));
}

TEST(CodeActions, TheAdvisedFixesOfTheRange) {
  Session session;
  session.open("q quit\nx qiut\n");
  const auto actions_for = [&](const Json& range, Json context) {
    return session.request("textDocument/codeAction", {{"textDocument", {{"uri", "file:///t.ini"}}},
                                                       {"range", range},
                                                       {"context", std::move(context)}});
  };
  const Json actions = actions_for(range(1, 3, 1, 3), {{"diagnostics", Json::array()}});
  ASSERT_EQ(actions.size(), 1u) << actions;
  EXPECT_EQ(actions[0]["title"], "Write 'quit' for 'qiut'");
  EXPECT_EQ(actions[0]["kind"], "quickfix");
  EXPECT_EQ(actions[0]["isPreferred"], true);
  EXPECT_EQ(actions[0]["diagnostics"][0]["code"], "unknown-action");
  EXPECT_EQ(actions[0]["edit"]["changes"]["file:///t.ini"][0],
            Json({{"range", range(1, 2, 1, 6)}, {"newText", "quit"}}));
  EXPECT_EQ(actions_for(range(0, 0, 0, 6), Json::object()), Json::array());
  EXPECT_EQ(actions_for(range(1, 0, 1, 6), {{"only", {"refactor"}}}), Json::array());
  EXPECT_EQ(actions_for(range(1, 0, 1, 6), {{"only", {"quickfix"}}}).size(), 1u);
}

TEST(CodeActions, ADiagnosticGetsItsOwnFixesOnly) {
  Session session;
  // Two findings side by side: the misspelt action, and the blanks after
  // it that its fix's range touches.
  const Json diagnostics = session.open("x qiut  \n#env\nA=\"b\"\n");
  ASSERT_EQ(diagnostics.size(), 2u) << diagnostics;
  const auto actions_for = [&](const Json& diagnostic) {
    return session.request("textDocument/codeAction",
                           {{"textDocument", {{"uri", "file:///t.ini"}}},
                            {"range", range(0, 0, 0, 8)},
                            {"context", {{"diagnostics", {diagnostic}}}}});
  };
  const Json action = actions_for(diagnostics[0]);
  ASSERT_EQ(action.size(), 1u) << action;
  EXPECT_EQ(action[0]["title"], "Write 'quit' for 'qiut'");
  EXPECT_EQ(action[0]["diagnostics"][0], diagnostics[0]);
  // A diagnostic that the text no longer has gets nothing.
  Json stale = diagnostics[0];
  stale["range"] = range(0, 0, 0, 1);
  EXPECT_EQ(actions_for(stale), Json::array());
  // A diagnostic as a client may send it back, with its code left out or
  // as a number, is taken by its range alone.
  for (const Json& code : {Json(1234), Json()}) {
    Json sent = {{"range", diagnostics[0]["range"]}, {"message", "qiut"}};
    if (!code.is_null()) sent["code"] = code;
    const Json fixes = actions_for(sent);
    ASSERT_EQ(fixes.size(), 1u) << sent << fixes;
    EXPECT_EQ(fixes[0]["title"], "Write 'quit' for 'qiut'");
  }
  // Without diagnostics in the context: every finding that the range
  // touches, one preferred fix for each.
  const Json all =
      session.request("textDocument/codeAction", {{"textDocument", {{"uri", "file:///t.ini"}}},
                                                  {"range", range(0, 0, 0, 8)},
                                                  {"context", {{"diagnostics", Json::array()}}}});
  int preferred = 0;
  for (const Json& one : all) preferred += one["isPreferred"].get<bool>();
  EXPECT_EQ(preferred, 1) << all;
}

}  // namespace
}  // namespace tarnkey::lsp::testing
