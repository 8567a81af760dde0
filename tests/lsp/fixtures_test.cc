// The server against the compiler, on every fixture of tests/diagnostics:
// the same findings, texts and places as tarnkey -c -W prints, and every
// quick fix removing what it is offered for.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "session.h"

namespace tarnkey::lsp::testing {
namespace {

namespace fs = std::filesystem;

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The fixtures that a client can send: UTF-8 text, without a CR that ends
// a line for the client and not for the compiler (Positions tests those).
std::vector<fs::path> sendable_fixtures() {
  std::vector<fs::path> fixtures;
  for (const auto& entry : fs::directory_iterator(PROJECT_SOURCE_DIR "/tests/diagnostics")) {
    if (entry.path().extension() != ".tarnkey") continue;
    const std::string text = read_file(entry.path());
    try {
      static_cast<void>(Json(text).dump());
    } catch (const Json::type_error&) {
      continue;  // not UTF-8
    }
    if (std::regex_search(text, std::regex("\r[^\n]|\r$"))) continue;
    fixtures.push_back(entry.path());
  }
  std::sort(fixtures.begin(), fixtures.end());
  return fixtures;
}

Session utf8_session() { return Session(true, {{"general", {{"positionEncodings", {"utf-8"}}}}}); }

// "line:column severity message", as the compiler prints each finding
// and as the server's diagnostic says it (columns in bytes, from 1).
std::vector<std::string> compiler_findings(const std::string& detailed) {
  static const std::regex finding(R"(^[^:\n]+\.tarnkey:(\d+):(\d+): (error|warning): (.*)$)");
  std::vector<std::string> findings;
  std::istringstream lines(detailed);
  for (std::string line; std::getline(lines, line);) {
    std::smatch match;
    if (std::regex_match(line, match, finding))
      findings.push_back(match[1].str() + ":" + match[2].str() + " " + match[3].str() + " " +
                         match[4].str());
  }
  return findings;
}

std::vector<std::string> server_findings(const Json& diagnostics) {
  std::vector<std::string> findings;
  for (const Json& d : diagnostics)
    findings.push_back(std::to_string(d["range"]["start"]["line"].get<int>() + 1) + ":" +
                       std::to_string(d["range"]["start"]["character"].get<int>() + 1) + " " +
                       (d["severity"] == 1 ? "error" : "warning") + " " +
                       d["message"].get<std::string>());
  return findings;
}

TEST(Fixtures, TheServerFindsWhatTheCompilerPrints) {
  const std::vector<fs::path> fixtures = sendable_fixtures();
  ASSERT_GT(fixtures.size(), 20u);
  for (const fs::path& fixture : fixtures) {
    fs::path detailed = fixture;
    detailed.replace_extension(".detailed");
    Session session = utf8_session();
    EXPECT_EQ(server_findings(session.open(read_file(fixture))),
              compiler_findings(read_file(detailed)))
        << fixture.filename();
  }
}

int errors_in(const Json& diagnostics) {
  int errors = 0;
  for (const Json& d : diagnostics) errors += d["severity"] == 1;
  return errors;
}

// The diagnostics of `code` on `line`, or anywhere where `line` is null.
int count_of(const Json& diagnostics, const Json& code, const Json& line) {
  int count = 0;
  for (const Json& d : diagnostics)
    count += d["code"] == code && (line.is_null() || d["range"]["start"]["line"] == line);
  return count;
}

TEST(Fixtures, EveryQuickFixRemovesItsDiagnosticAndAddsNoError) {
  int fixes = 0;
  for (const fs::path& fixture : sendable_fixtures()) {
    const std::string text = read_file(fixture);
    Session session = utf8_session();
    const Json diagnostics = session.open(text);
    const Json actions =
        session.request("textDocument/codeAction", {{"textDocument", {{"uri", "file:///t.ini"}}},
                                                    {"range", range(0, 0, 100000, 0)},
                                                    {"context", {{"diagnostics", Json::array()}}}});
    for (const Json& action : actions) {
      const Json& fixed = action["diagnostics"][0];
      const Json& edit = action["edit"]["changes"]["file:///t.ini"][0];
      Session applied = utf8_session();
      applied.open(text);
      const Json after = applied.change(edit["range"], edit["newText"]);
      // A fix that moves lines moves the findings after it: then the
      // source holds fewer of its kind, else its line does.
      const bool moves_lines = edit["range"]["start"]["line"] != edit["range"]["end"]["line"] ||
                               edit["newText"].get<std::string>().find('\n') != std::string::npos;
      const Json line = moves_lines ? Json() : fixed["range"]["start"]["line"];
      EXPECT_LT(count_of(after, fixed["code"], line), count_of(diagnostics, fixed["code"], line))
          << fixture.filename() << ": " << action["title"] << " for " << fixed;
      EXPECT_LE(errors_in(after), errors_in(diagnostics) - (fixed["severity"] == 1 ? 1 : 0))
          << fixture.filename() << ": " << action["title"];
      ++fixes;
    }
  }
  EXPECT_GT(fixes, 30);
}

}  // namespace
}  // namespace tarnkey::lsp::testing
