// The files around the program stay true to it: the Vim syntax file and
// the manual name every action with its code, and the editor and shell
// files do what they say.
#include <gtest/gtest.h>
#include <unistd.h>

#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "programs.h"
#include "run_program.h"
#include "terminal.h"
#include "vocabulary/actions.h"

namespace tarnkey {
namespace {

using testing::read_file;

const std::string SOURCE_DIR = PROJECT_SOURCE_DIR;

std::vector<std::string> names_of(std::span<const ActionName> list) {
  std::vector<std::string> names;
  for (const ActionName& row : list) names.emplace_back(row.name);
  return names;
}

// The alternatives of the match on the line after `comment`.
std::vector<std::string> syntax_names(const std::string& comment) {
  std::istringstream in(read_file(SOURCE_DIR + "/misc/vim/syntax/tarnkey.vim"));
  std::string line;
  while (std::getline(in, line) && line != comment) {
  }
  std::getline(in, line);
  const std::size_t open = line.find("/\\%(");
  const std::size_t close = line.find("\\)\\ze");
  EXPECT_NE(open, std::string::npos) << comment;
  EXPECT_NE(close, std::string::npos) << comment;
  std::vector<std::string> names;
  const std::string all = line.substr(open + 4, close - open - 4);
  for (std::size_t start = 0;;) {
    const std::size_t bar = all.find("\\|", start);
    names.push_back(all.substr(start, bar - start));
    if (bar == std::string::npos) break;
    start = bar + 2;
  }
  return names;
}

TEST(EditorFiles, SyntaxFileNamesEveryActionOfItsSection) {
  EXPECT_EQ(syntax_names("\" command actions"), names_of(COMMAND_ACTIONS));
  EXPECT_EQ(syntax_names("\" line-edit actions"), names_of(LINE_EDIT_ACTIONS));
}

// Each action of the manual: its name, its code twice, and the sentence
// that says what it does, which the help and an editor's hover show from
// the program's own table.
TEST(Manual, ActionListsMatchTheProgram) {
  const std::string page = read_file(SOURCE_DIR + "/man/tarnkey.5");
  auto rows_after = [&](const std::string& heading) {
    std::string rows;
    std::istringstream in(page.substr(page.find(heading) + heading.size()));
    const std::regex tag(R"re(^\.BR ([a-z\\-]+) " \((\d+), 0x([0-9A-F]{2})\)"$)re");
    for (std::string line; std::getline(in, line) && !line.starts_with(".SS");) {
      std::smatch m;
      if (!std::regex_match(line, m, tag)) continue;
      const std::string name = std::regex_replace(m[1].str(), std::regex(R"(\\-)"), "-");
      EXPECT_EQ(std::stoi(m[2].str()), std::stoi(m[3].str(), nullptr, 16)) << line;
      std::string what;
      for (std::string text; in.peek() != '.' && std::getline(in, text);)
        what += (what.empty() ? "" : " ") + text;
      rows += name + "=" + m[2].str() + ": " + what + "\n";
    }
    return rows;
  };
  auto rows_of = [](std::span<const ActionName> list) {
    std::string rows;
    for (const ActionName& row : list) {
      EXPECT_TRUE(row.description.ends_with('.')) << row.name;
      rows += std::string(row.name) + "=" + std::to_string(row.code) + ": " +
              std::string(row.description) + "\n";
    }
    return rows;
  };
  EXPECT_EQ(rows_after(".SS Command actions"), rows_of(COMMAND_ACTIONS));
  EXPECT_EQ(rows_after(".SS Line-edit actions"), rows_of(LINE_EDIT_ACTIONS));
}

TEST(EditorFiles, VimHighlightsActionsOfTheRightSection) {
  if (access("/usr/bin/vim", X_OK) != 0) GTEST_SKIP() << "no vim";
  testing::TempDir dir;
  testing::write_file(dir / "keys.tarnkey",
                      "q quit\n"            // 1
                      "w left\n"            // 2: a line-edit action only
                      "#line-edit\n"        // 3
                      "\\e[D left   # c\n"  // 4
                      "x quit\n"            // 5: a command action only
                      "#env\n"              // 6
                      "NAME = v\\#x # c\n"  // 7
                      "EDITOR vi\n"         // 8: no "="
                      "#command\n"          // 9
                      "q\n"                 // 10: no action
                      "r   # c\n"           // 11: no action, a comment
                      "#line-edit\n"        // 12
                      "\\e[D\n");           // 13: no action
  testing::write_file(dir / "probe.vim",
                      "set rtp^=" + SOURCE_DIR + "/misc/vim\nfiletype on\nsyntax on\nedit " +
                          dir / "keys.tarnkey" +
                          "\nlet out = [&filetype]\n"
                          "for [l, c] in [[1,1],[1,3],[2,3],[3,1],[4,1],[4,6],[4,13],[5,3],"
                          "[7,1],[7,6],[7,8],[7,10],[7,14],[8,1],[8,8],[10,1],[11,1],[11,5],"
                          "[13,1],[13,4]]\n"
                          "  call add(out, l . ':' . c . ' ' . synIDattr(synID(l, c, 1), "
                          "'name'))\nendfor\ncall writefile(out, '" +
                          dir / "out" + "')\nqa!\n");
  testing::RunResult r = testing::run_program(
      "/usr/bin/vim", {.args = {"-N", "-u", "NONE", "-i", "NONE", "-es", "-S", dir / "probe.vim"},
                       .env = {"HOME=" + dir.path()}});
  EXPECT_EQ(read_file(dir / "out"),
            "tarnkey\n"
            "1:1 tarnkeyCommandKey\n1:3 tarnkeyCommandAction\n2:3 tarnkeyBadAction\n"
            "3:1 tarnkeyControl\n4:1 tarnkeyEscape\n4:6 tarnkeyLineEditAction\n"
            "4:13 tarnkeyComment\n5:3 tarnkeyBadAction\n7:1 tarnkeyName\n7:6 tarnkeyEquals\n"
            "7:8 tarnkeyValue\n7:10 tarnkeyEscape\n7:14 tarnkeyComment\n"
            "8:1 tarnkeyLoneName\n8:8 tarnkeyLoneName\n10:1 tarnkeyLoneKey\n11:1 tarnkeyLoneKey\n"
            "11:5 tarnkeyComment\n13:1 tarnkeyEscape\n13:4 tarnkeyLoneKey\n")
      << r.err;
}

// :make in a tarnkey file runs a check-only detailed run and fills the
// quickfix list with each message's file, line, column, type and text.
TEST(EditorFiles, VimMakeFillsTheQuickfixList) {
  if (access("/usr/bin/vim", X_OK) != 0) GTEST_SKIP() << "no vim";
  if (!testing::EMULATOR.empty())
    GTEST_SKIP() << "Vim would run tarnkey itself, which only the emulator can run";
  testing::TempDir dir;
  testing::write_file(dir / "my keys.tarnkey",
                      "q quit\nj forw-lin\n^? back-line\n\\x1b[A back-line\n#env\nEDITOR vi\n");
  testing::write_file(dir / "probe.vim",
                      "set rtp^=" + SOURCE_DIR +
                          "/misc/vim\nfiletype plugin on\nedit my\\ keys.tarnkey\nsilent make\n"
                          "let out = [&filetype]\nfor e in getqflist()\n"
                          "  call add(out, bufname(e.bufnr) . ':' . e.lnum . ':' . e.col . ' ' . "
                          "e.type . ' ' . e.text)\nendfor\ncall writefile(out, 'out')\nqa!\n");
  const std::string binary_dir =
      std::string(TARNKEY_BINARY).substr(0, std::string(TARNKEY_BINARY).rfind('/'));
  testing::RunResult r = testing::run_program(
      "/usr/bin/vim", {.args = {"-N", "-u", "NONE", "-i", "NONE", "-es", "-S", "probe.vim"},
                       .env = {"HOME=" + dir.path(), "PATH=" + binary_dir + ":/usr/bin:/bin"},
                       .cwd = dir.path()});
  EXPECT_EQ(read_file(dir / "out"),
            "tarnkey\n"
            "my keys.tarnkey:2:3 e unknown action 'forw-lin' in the command section; did you mean "
            "'forw-line'?\n"
            "my keys.tarnkey:3:1 w '^?' gives 0x1F, the same as '^_', not DEL (0x7F); write DEL "
            "as '\\177'\n"
            "my keys.tarnkey:4:1 w '\\x' is no escape: it gives 'x'; write ESC as '\\e' or "
            "'\\033'\n"
            "my keys.tarnkey:6:8 e missing \"=\" after the name 'EDITOR': found 'vi'; a variable "
            "line is NAME=value, such as 'EDITOR=vi'\n")
      << r.err;
}

// Completion in a real interactive shell: a line is typed with a Tab, and
// the arguments that the command receives are compared. File names that
// need quoting come back whole; options come only before the file name.
struct Shell {
  std::string name;
  std::vector<std::string> argv;
  std::string setup;  // loads the completion; defines the commands
};

class Completion : public ::testing::TestWithParam<Shell> {};

void PrintTo(const Shell& shell, std::ostream* out) { *out << shell.name; }

TEST_P(Completion, QuotesFileNamesAndKnowsEveryOption) {
  const Shell& shell = GetParam();
  if (access(shell.argv[0].c_str(), X_OK) != 0) GTEST_SKIP() << "no " << shell.name;
  testing::TempDir dir;
  for (const char* name : {"my keys.ini", "it's \"q\".ini", "back\\slash.ini"})
    testing::write_file(dir / name, "");
  testing::Terminal terminal(
      shell.argv, {"HOME=" + dir.path(), "TERM=dumb", "PS1=$ ", "PATH=/usr/bin:/bin"}, dir.path());
  // What the shell shows up to the end of a command: the typed text of the
  // mark differs from what it prints.
  auto finish = [&] {
    terminal.type("echo MA''RK\n");
    return terminal.read_until("MARK\r\n");
  };
  terminal.type(shell.setup + "\n");
  ASSERT_NE(finish().find("MARK"), std::string::npos) << shell.name << " does not start";

  const std::pair<std::string, std::string> cases[] = {
      {"tarnkey my\t", "<my keys.ini>"},
      {"tarnkey it\t", "<it's \"q\".ini>"},
      {"tarnkey back\t", "<back\\slash.ini>"},
      {"tarnkey -c -W -o out my\t", "<-c><-W><-o><out><my keys.ini>"},
      {"tarnkey -o my\t", "<-o><my keys.ini>"},
      {"tarnkey --v\t", "<--version>"},
      {"tarnkey my\\ keys.ini --v\t", "<my keys.ini><--v>"},  // no option after the file
      {"tarnkey-dump --h\t", "<--help>"},
      {"tarnkey-dump my\t", "<my keys.ini>"},
      {"tarnkey-dump -k my\t", "<-k><my keys.ini>"},
  };
  const std::regex argument(R"(ARG(<[^>]*>))");
  for (const auto& [typed, arguments] : cases) {
    terminal.type(typed + "\n");
    const std::string shown = finish();
    std::string received;
    for (std::sregex_iterator m(shown.begin(), shown.end(), argument), end; m != end; ++m)
      received += (*m)[1].str();
    EXPECT_EQ(received, arguments) << shell.name << ": " << typed << "\n" << shown;
  }

  // Two Tabs after a dash list every option of the program.
  const std::pair<std::string, std::vector<std::string>> listings[] = {
      {"tarnkey -", {"-c", "-W", "-o", "-V", "--version", "-h", "--help"}},
      {"tarnkey-dump -", {"-k", "-o", "-V", "--version", "-h", "--help"}},
  };
  for (const auto& [typed, options] : listings) {
    // A shell lists nothing while more input waits, so the Tabs come alone.
    terminal.type(typed + "\t\t");
    std::string shown = terminal.read_until_quiet();
    terminal.type("\x15");  // Ctrl-U drops the line
    shown += finish();
    for (const std::string& option : options)
      EXPECT_TRUE(std::regex_search(shown, std::regex("(^|[ \\n])" + option + "( |\\r)")))
          << shell.name << ": " << typed << " lists no " << option << "\n"
          << shown;
  }

  // Each option alone: the programs take no stacked options such as -cW.
  terminal.type("tarnkey -c\t\t");
  std::string shown = terminal.read_until_quiet();
  terminal.type("\x15");
  shown += finish();
  EXPECT_FALSE(std::regex_search(shown, std::regex("-c[WVoh]"))) << shell.name << "\n" << shown;
}

INSTANTIATE_TEST_SUITE_P(
    Shells, Completion,
    ::testing::Values(Shell{"bash",
                            {"/bin/bash", "--norc", "--noprofile", "-i"},
                            "source " + SOURCE_DIR +
                                "/misc/bash/tarnkey; tarnkey() { printf 'ARG<%s>\\n' \"$@\"; }; "
                                "tarnkey-dump() { printf 'ARG<%s>\\n' \"$@\"; }"},
                      Shell{"zsh",
                            {"/usr/bin/zsh", "-f", "-i"},
                            "fpath=(" + SOURCE_DIR +
                                "/misc/zsh $fpath); autoload -Uz compinit; compinit -u -D; "
                                "tarnkey() { printf 'ARG<%s>\\n' \"$@\" }; "
                                "tarnkey-dump() { printf 'ARG<%s>\\n' \"$@\" }"}),
    [](const ::testing::TestParamInfo<Shell>& param) { return param.param.name; });

}  // namespace
}  // namespace tarnkey
