// The two programs against each other on generated sources: what
// tarnkey-lsp publishes for each, as an editor in UTF-8 sees it, is what
// tarnkey -c -W prints for the same file, finding by finding, in order.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "../programs.h"
#include "../run_program.h"

namespace tarnkey {
namespace {

using Json = nlohmann::json;

// A source of random lines from the pieces that findings are made of.
std::string generated_source(std::mt19937& random) {
  // The doubled backslashes reach the source as a backslash and a letter, while the "\xc3\xa9"
  // kind are raw UTF-8 characters of two to four bytes, so a column counted in anything but bytes
  // shows up as a mismatch.
  static const std::vector<std::string> keys = {"q",
                                                "\\e[A",
                                                "^X",
                                                "\\x1b[B",
                                                "\xc3\xa9",
                                                "\xf0\x9f\x98\x80",
                                                "a\\ b",
                                                "\\0",
                                                "^?",
                                                "\\b",
                                                "\\q",
                                                "<Up>",
                                                "abcdefghijklmnopqrs",
                                                "\t\\e[5~",
                                                "\xe2\x80\x8b"
                                                "x"};
  static const std::vector<std::string> actions = {"quit",   "qiut", "QUIT", "up",     "forw-line",
                                                   "nosuch", "",     "end",  "examine"};
  static const std::vector<std::string> texts = {"", " foo", " bar  ", " a\\0b", " \\x41"};
  // A control line among these changes how the lines after it are read: once "#env" has come, a
  // key line drawn later is taken as a variable line.
  static const std::vector<std::string> others = {
      "#command", "#line-edit",  "#env",   "#stop",       "#en",     "  #env",
      "# env",    "#ENV",        "#comma", "# a comment", "",        "   ",
      "A=b",      "LESS=\"-R\"", "X",      "=y",          "N\\=x=1", "V=x\\0y"};
  std::string source;
  const int lines = std::uniform_int_distribution(1, 24)(random);
  for (int line = 0; line < lines; ++line) {
    // One line in three, on average, comes from `others`; the rest are a key with an action and
    // extra text.
    if (std::uniform_int_distribution(0, 2)(random) == 0) {
      source += others[std::uniform_int_distribution<std::size_t>(0, others.size() - 1)(random)];
    } else {
      const auto pick = [&](const std::vector<std::string>& from) {
        return from[std::uniform_int_distribution<std::size_t>(0, from.size() - 1)(random)];
      };
      source += pick(keys);
      const std::string action = pick(actions);
      // An empty action leaves the key alone on its line, without blanks or extra text.
      if (!action.empty())
        source +=
            (std::uniform_int_distribution(0, 3)(random) ? " " : "\t ") + action + pick(texts);
    }
    // About one line in six ends in CR LF. No piece holds a CR of its own, which would end a line
    // for the client but not for the compiler.
    source += std::uniform_int_distribution(0, 5)(random) ? "\n" : "\r\n";
  }
  return source;
}

// The length counts the bytes of the dumped body, not its characters. dump() throws on invalid
// UTF-8, so each piece of a generated source has to be valid.
std::string framed(const Json& message) {
  const std::string body = message.dump();
  return "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

TEST(Differential, TheServerPublishesWhatTheCompilerPrints) {
  std::mt19937 random(20261217);
  testing::TempDir dir;
  constexpr int SOURCES = 150;
  // The whole session is gathered in one string and given to the server as its input in a single
  // run. Agreeing on UTF-8 makes its columns byte counts, like those the compiler prints.
  std::string session =
      framed({{"jsonrpc", "2.0"},
              {"id", 1},
              {"method", "initialize"},
              {"params", {{"capabilities", {{"general", {{"positionEncodings", {"utf-8"}}}}}}}}});
  std::map<std::string, std::vector<std::string>> printed;  // by URI
  static const std::regex finding(R"(^[^:\n]+:(\d+):(\d+): (error|warning): (.*)$)");
  for (int n = 0; n < SOURCES; ++n) {
    const std::string path = dir / ("s" + std::to_string(n) + ".tarnkey");
    const std::string source = generated_source(random);
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // compiler reads it. Binary mode keeps each CR LF as generated.
    std::ofstream(path, std::ios::binary) << source;
    testing::RunOptions options;
    options.args = {"-c", "-W", path};
    const testing::RunResult run = testing::run_tarnkey(options);
    // Looking up the URI here makes an entry even for a source without findings, so `printed` ends
    // with one entry for each source.
    std::vector<std::string>& lines = printed["file://" + path];
    std::istringstream err(run.err);
    for (std::string line; std::getline(err, line);) {
      std::smatch match;
      if (std::regex_match(line, match, finding))
        lines.push_back(match[1].str() + ":" + match[2].str() + " " + match[3].str() + " " +
                        match[4].str());
    }
    session += framed({{"jsonrpc", "2.0"},
                       {"method", "textDocument/didOpen"},
                       {"params",
                        {{"textDocument",
                          {{"uri", "file://" + path},
                           {"languageId", "tarnkey"},
                           {"version", 1},
                           {"text", source}}}}}});
  }
  // The server exits with 0 only if shutdown came before exit, and the status is asserted below.
  session += framed({{"jsonrpc", "2.0"}, {"id", 2}, {"method", "shutdown"}}) +
             framed({{"jsonrpc", "2.0"}, {"method", "exit"}});

  const testing::Command command = testing::program_command(TARNKEY_LSP_BINARY, {});
  testing::RunOptions options;
  options.args = command.args;
  options.input = session;
  const testing::RunResult run = testing::run_program(command.binary, options);
  ASSERT_EQ(run.status, 0) << run.err;
  std::map<std::string, std::vector<std::string>> published;
  int findings = 0;
  for (std::string_view out = run.out; !out.empty();) {
    const std::size_t end = out.find("\r\n\r\n");
    ASSERT_NE(end, std::string_view::npos);
    // "Content-Length: " is 16 characters long. With "Content-Length: 52", `end` is 18, the two
    // digits from 16 are read, and the next message begins at 18 + 4 + 52 = 74.
    const std::size_t length = std::stoul(std::string(out.substr(16, end - 16)));
    const Json message = Json::parse(out.substr(end + 4, length));
    out.remove_prefix(end + 4 + length);
    // Answers to initialize and shutdown have no method, so they give "" and are passed over.
    if (message.value("method", "") != "textDocument/publishDiagnostics") continue;
    std::vector<std::string>& lines = published[message["params"]["uri"]];
    for (const Json& d : message["params"]["diagnostics"]) {
      lines.push_back(std::to_string(d["range"]["start"]["line"].get<int>() + 1) + ":" +
                      std::to_string(d["range"]["start"]["character"].get<int>() + 1) + " " +
                      (d["severity"] == 1 ? "error" : "warning") + " " +
                      d["message"].get<std::string>());
      ++findings;
    }
  }
  // The sizes are compared first, because `published[uri]` below adds an empty list for a URI that
  // is not there.
  ASSERT_EQ(published.size(), printed.size());
  for (const auto& [uri, lines] : printed) EXPECT_EQ(published[uri], lines) << uri;
  // Two empty lists are equal too, so this asks for more than one finding per source on average.
  EXPECT_GT(findings, SOURCES);  // the sources hold findings of every kind
}

}  // namespace
}  // namespace tarnkey
