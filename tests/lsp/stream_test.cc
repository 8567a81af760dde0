// The built server on its standard streams: framing that a client got
// wrong, input cut short, JSON that is not, and a document of 50 MB within
// bounded memory. Each run ends by itself, with the status that says how.
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "../programs.h"
#include "../run_program.h"
#include "../terminal.h"
#include "../test_support.h"

namespace tarnkey {
namespace {

using Json = nlohmann::json;
using testing::RunOptions;
using testing::RunResult;

std::string framed(const std::string& body) {
  return "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

std::string message(const std::string& method, Json params, int id = 0) {
  Json m = {{"jsonrpc", "2.0"}, {"method", method}, {"params", std::move(params)}};
  if (id != 0) m["id"] = id;
  return framed(m.dump());
}

const std::string INITIALIZE =
    message("initialize", {{"capabilities", Json::object()}}, 1) + message("initialized", {});
const std::string SHUTDOWN_AND_EXIT =
    message("shutdown", nullptr, 99) + framed(R"({"jsonrpc":"2.0","method":"exit"})");

// The bodies of what the server wrote, each checked to be framed exactly.
std::vector<Json> bodies(std::string out) {
  std::vector<Json> found;
  while (!out.empty()) {
    const std::size_t end = out.find("\r\n\r\n");
    EXPECT_EQ(out.rfind("Content-Length: ", 0), 0u) << out.substr(0, 80);
    if (end == std::string::npos || out.rfind("Content-Length: ", 0) != 0) break;
    const std::size_t length = std::stoul(out.substr(16, end - 16));
    found.push_back(Json::parse(out.substr(end + 4, length)));
    out.erase(0, end + 4 + length);
  }
  return found;
}

RunResult serve(const std::string& input) {
  const testing::Command command = testing::program_command(TARNKEY_LSP_BINARY, {});
  RunOptions options;
  options.args = command.args;
  options.input = input;
  return testing::run_program(command.binary, options);
}

// --format prints a file, or standard input, laid out, and leaves the
// file as it was.
TEST(Stream, FormatPrintsTheSourceLaidOut) {
  testing::TempDir dir;
  const std::string source = "q   quit\n\\e[A\tback-line  # up\n#env\nX = 1\n";
  const std::string laid_out = "q    quit\n\\e[A back-line  # up\n#env\nX=1\n";
  testing::write_file(dir / "keys.tarnkey", source);
  for (const bool from_file : {true, false}) {
    const testing::Command command = testing::program_command(
        TARNKEY_LSP_BINARY, from_file ? std::vector<std::string>{"--format", dir / "keys.tarnkey"}
                                      : std::vector<std::string>{"--format"});
    RunOptions options;
    options.args = command.args;
    if (!from_file) options.input = source;
    const RunResult run = testing::run_program(command.binary, options);
    EXPECT_EQ(run.status, 0) << from_file;
    EXPECT_EQ(run.out, laid_out) << from_file;
    EXPECT_EQ(run.err, "") << from_file;
  }
  EXPECT_EQ(testing::read_file(dir / "keys.tarnkey"), source);
  const testing::Command missing =
      testing::program_command(TARNKEY_LSP_BINARY, {"--format", dir / "missing"});
  RunOptions options;
  options.args = missing.args;
  const RunResult run = testing::run_program(missing.binary, options);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "tarnkey-lsp: " + dir / "missing" + ": No such file or directory\n");
}

TEST(Stream, TheCommandLine) {
  const std::string usage = "usage: tarnkey-lsp [--stdio]\n       tarnkey-lsp --format [file]\n";
  struct {
    std::vector<std::string> args;
    int status;
    std::string out_start, err;
  } const cases[] = {
      {{"-V"}, 0, "tarnkey-lsp  version " TARNKEY_VERSION "\n", ""},
      {{"--version"}, 0, "tarnkey-lsp  version", ""},
      {{"--help"}, 0, usage + "Check key binding sources as they are edited", ""},
      {{"-x"}, 1, "", usage},
      {{"source.ini"}, 1, "", usage},
  };
  for (const auto& c : cases) {
    const testing::Command command = testing::program_command(TARNKEY_LSP_BINARY, c.args);
    RunOptions options;
    options.args = command.args;
    const RunResult run = testing::run_program(command.binary, options);
    EXPECT_EQ(run.status, c.status) << c.args[0];
    EXPECT_EQ(run.out.substr(0, c.out_start.size()), c.out_start) << c.args[0];
    EXPECT_EQ(run.err, c.err) << c.args[0];
  }
  // With --stdio, as clients start it, it serves.
  const testing::Command command = testing::program_command(TARNKEY_LSP_BINARY, {"--stdio"});
  RunOptions options;
  options.args = command.args;
  options.input = INITIALIZE + SHUTDOWN_AND_EXIT;
  EXPECT_EQ(testing::run_program(command.binary, options).status, 0);
}

TEST(Stream, FramingThatCannotBeReadEndsTheServerWithAMessage) {
  struct {
    const char* what;
    std::string input;
    int status;
    std::string problem;  // on standard error and in the client's log
  } const cases[] = {
      {"no Content-Length", "Content-Type: text\r\n\r\n{}", 1,
       "a message header has no Content-Length"},
      {"a header line without a colon", "Content-Length 2\r\n\r\n{}", 1,
       "a message header line has no ':'"},
      {"a length that is no number", "Content-Length: 2x\r\n\r\n{}", 1,
       "the Content-Length of a message is not a number"},
      {"a negative length", "Content-Length: -2\r\n\r\n{}", 1,
       "the Content-Length of a message is not a number"},
      {"a header with no end", std::string(10000, 'a'), 1,
       "a message header has no end (an empty line) within 8192 bytes"},
      {"a body past the end of the input", INITIALIZE + "Content-Length: 100\r\n\r\n{}", 1,
       "the input ended within a message, which is dropped"},
      {"a body over the limit", "Content-Length: 300000000\r\n\r\n{}", 1,
       "a message of 300000000 bytes is over the limit of 268435456 bytes, and was read past"},
  };
  for (const auto& c : cases) {
    const RunResult run = serve(c.input);
    EXPECT_EQ(run.status, c.status) << c.what;
    EXPECT_NE(run.err.find("tarnkey-lsp: " + c.problem), std::string::npos)
        << c.what << ": " << run.err;
    bool logged = false;
    for (const Json& body : bodies(run.out))
      logged |= body.value("method", "") == "window/logMessage" &&
                body["params"]["message"].get<std::string>().find(c.problem) == 0;
    EXPECT_TRUE(logged) << c.what << ": " << run.out;
  }
}

TEST(Stream, BadMessagesAreAnsweredAndTheServerGoesOn) {
  const RunResult run =
      serve(INITIALIZE + framed("{\"jsonrpc\":") +
            framed("{\"jsonrpc\":\"2.0\",\"id\":5,\"method\":\"x\",\"params\":{\"a\":\"\xff\"}}") +
            message("textDocument/hover", {{"textDocument", 5}}, 6) + SHUTDOWN_AND_EXIT);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  const std::vector<Json> answers = bodies(run.out);
  ASSERT_EQ(answers.size(), 5u) << run.out;
  EXPECT_EQ(answers[1]["error"]["code"], -32700);
  EXPECT_EQ(answers[2]["error"]["code"], -32700);  // not UTF-8
  EXPECT_EQ(answers[3]["error"]["code"], -32602);
  EXPECT_EQ(answers[4]["id"], 99);
}

// An end of the input between messages is a clean end: the status says
// whether shutdown came first, and nothing is said or logged. A standard
// input that was closed at the start is no end: it is named.
TEST(Stream, TheEndOfTheInputEndsTheServerAsExitWould) {
  const struct {
    std::string input;
    int status;
  } cases[] = {{INITIALIZE + message("shutdown", nullptr, 2), 0}, {INITIALIZE, 1}, {"", 1}};
  for (const auto& c : cases) {
    const RunResult run = serve(c.input);
    EXPECT_EQ(run.status, c.status) << c.input;
    EXPECT_EQ(run.err, "") << c.input;
    for (const Json& body : bodies(run.out))
      EXPECT_NE(body.value("method", ""), "window/logMessage") << body.dump();
  }
  const testing::Command command = testing::program_command(TARNKEY_LSP_BINARY, {});
  RunOptions options;
  options.args = command.args;
  options.in_child = [] { close(STDIN_FILENO); };
  const RunResult closed = testing::run_program(command.binary, options);
  EXPECT_EQ(closed.status, 1);
  EXPECT_EQ(closed.err, "tarnkey-lsp: standard input: Bad file descriptor\n");
  EXPECT_EQ(closed.out, "");
}

TEST(Stream, NoMessageEndsTheServerNorCostsItMoreThanItsValues) {
  // An id and a jsonrpc field nested 128,000 levels deep, before and after
  // initialize; a message of a million values; each gets an error, and the
  // server goes on within a few MiB.
  const std::string deep = std::string(128000, '[') + std::string(128000, ']');
  std::string values = "[";
  for (int i = 0; i < 1000000; ++i) values += i == 0 ? "{}" : ",{}";
  values += "]";
  const std::string input =
      framed(R"({"jsonrpc":"2.0","method":"initialize","id":)" + deep + "}") + INITIALIZE +
      framed(R"({"jsonrpc":)" + deep + R"(,"method":"shutdown","id":3})") +
      framed(R"({"jsonrpc":"2.0","method":"textDocument/hover","id":4,"params":)" + values + "}") +
      message("textDocument/hover", {{"textDocument", {{"uri", "file:///none"}}}}, 5) +
      SHUTDOWN_AND_EXIT;
  const RunResult run = serve(input);
  EXPECT_EQ(run.status, 0) << run.err;
  const std::vector<Json> answers = bodies(run.out);
  ASSERT_EQ(answers.size(), 6u) << run.out.substr(0, 2000);
  for (const std::size_t i : {0u, 2u, 3u}) {
    EXPECT_EQ(answers[i]["error"]["code"], -32600) << answers[i];
    EXPECT_EQ(answers[i]["id"], nullptr);
    EXPECT_TRUE(
        answers[i]["error"]["message"].get<std::string>().starts_with("the message is too large"));
  }
  EXPECT_EQ(answers[1]["id"], 1);
  EXPECT_EQ(answers[4]["id"], 5);
  EXPECT_EQ(answers[5]["id"], 99);
#ifndef TARNKEY_SANITIZED
  // The million values take 3 MB as text; their tree would take 100 MB.
  if (testing::EMULATOR.empty()) {
    EXPECT_LT(run.peak_resident_kib, 40 * 1024);
  }
#endif
}

TEST(Stream, AnOutputThatNoOneReadsEndsTheServerWithStatusOne) {
  const testing::Command command = testing::program_command(TARNKEY_LSP_BINARY, {});
  RunOptions options;
  options.args = command.args;
  options.input = INITIALIZE + SHUTDOWN_AND_EXIT;
  // Standard output is a pipe whose reader is gone, with SIGPIPE as a
  // shell leaves it.
  options.in_child = [] {
    int ends[2];
    if (pipe(ends) != 0) _exit(125);
    close(ends[0]);
    dup2(ends[1], STDOUT_FILENO);
    close(ends[1]);
    signal(SIGPIPE, SIG_DFL);
  };
  const RunResult run = testing::run_program(command.binary, options);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "tarnkey-lsp: standard output: Broken pipe\n");
}

TEST(Stream, ABurstOfChangesIsAnalysedAndPublishedOnce) {
  // Thirty keystrokes that arrive together, then a hover: one publication,
  // of the last version, before the hover's answer.
  const Json document = {
      {"uri", "file:///burst.ini"}, {"languageId", "tarnkey"}, {"version", 1}, {"text", "q "}};
  std::string input = INITIALIZE + message("textDocument/didOpen", {{"textDocument", document}});
  for (int version = 2; version <= 31; ++version) {
    const Json at = {{"line", 0}, {"character", version}};
    Json change = {{"range", {{"start", at}, {"end", at}}}, {"text", "x"}};
    input += message("textDocument/didChange",
                     {{"textDocument", {{"uri", "file:///burst.ini"}, {"version", version}}},
                      {"contentChanges", Json::array({change})}});
  }
  const Json start = {{"line", 0}, {"character", 0}};
  input += message("textDocument/hover",
                   {{"textDocument", {{"uri", "file:///burst.ini"}}}, {"position", start}}, 7);
  const RunResult run = serve(input + SHUTDOWN_AND_EXIT);
  EXPECT_EQ(run.status, 0) << run.err;
  const std::vector<Json> answers = bodies(run.out);
  ASSERT_EQ(answers.size(), 4u) << run.out;
  EXPECT_EQ(answers[1]["method"], "textDocument/publishDiagnostics");
  EXPECT_EQ(answers[1]["params"]["version"], 31);
  EXPECT_EQ(answers[1]["params"]["diagnostics"][0]["range"]["end"]["character"], 32);
  EXPECT_EQ(answers[2]["id"], 7);
}

TEST(Stream, StartedByHandInATerminalItSaysWhatItWaitsFor) {
  const testing::Command command = testing::program_command(TARNKEY_LSP_BINARY, {});
  std::vector<std::string> argv{command.binary};
  argv.insert(argv.end(), command.args.begin(), command.args.end());
  testing::Terminal terminal(argv, {"PATH=/usr/bin:/bin"}, ".");
  const std::string shown = terminal.read_until("Ctrl-D ends it.");
  EXPECT_NE(shown.find("tarnkey-lsp: speaks the Language Server Protocol on standard input"),
            std::string::npos)
      << shown;
  terminal.type("\x04");
}

TEST(Stream, ADocumentOf50MegabytesInBoundedMemory) {
  std::string text;
  const std::string comment = "# a comment line, as long as the ones that people write\n";
  while (text.size() < 50'000'000) text += comment;
  text += "x qiut\n";
  const std::string uri = "file:///big.ini";
  const std::string input =
      INITIALIZE +
      message("textDocument/didOpen",
              {{"textDocument",
                {{"uri", uri}, {"languageId", "tarnkey"}, {"version", 1}, {"text", text}}}}) +
      message("textDocument/didChange", {{"textDocument", {{"uri", uri}, {"version", 2}}},
                                         {"contentChanges",
                                          {{{"range",
                                             {{"start", {{"line", 1 << 30}, {"character", 0}}},
                                              {"end", {{"line", 1 << 30}, {"character", 0}}}}},
                                            {"text", "y nosuch\n"}}}}}) +
      SHUTDOWN_AND_EXIT;
  const RunResult run = serve(input);
  // The server's memory stays within four times its documents and 8 MiB
  // (the message that brings the text counts as one of the four). The
  // child's peak counts this test's own memory before the exec too, so it
  // is more than the server's, never less.
#ifndef TARNKEY_SANITIZED
  if (testing::EMULATOR.empty()) {
    EXPECT_GT(run.peak_resident_kib, 50'000);
    EXPECT_LE(run.peak_resident_kib * 1024, static_cast<long>(4 * text.size() + (8u << 20)));
  }
#endif
  EXPECT_EQ(run.status, 0) << run.err;
  const std::vector<Json> answers = bodies(run.out);
  // The change came with the text, so one analysis and one publication
  // serve both: the answers are initialize's, the diagnostics of version
  // 2, and shutdown's.
  ASSERT_EQ(answers.size(), 3u);
  const std::int64_t lines = static_cast<std::int64_t>(text.size() / comment.size());
  EXPECT_EQ(answers[1]["params"]["version"], 2);
  ASSERT_EQ(answers[1]["params"]["diagnostics"].size(), 2u);
  EXPECT_EQ(answers[1]["params"]["diagnostics"][0]["range"]["start"]["line"], lines);
  EXPECT_EQ(answers[1]["params"]["diagnostics"][1]["range"]["start"]["line"], lines + 1);
}

}  // namespace
}  // namespace tarnkey
