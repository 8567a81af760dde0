// The two action-name lists: the words a binding line may name and the codes
// the pager knows them by. Each list is one table that serves both directions,
// code from name for the compiler and name from code for the key file reader;
// the compiler's fast lookup (parser/action_index.h) is built from it.
#pragma once

#include <array>
#include <optional>
#include <span>
#include <string_view>

namespace tarnkey {

/// One row of an action-name list.
struct ActionName {
  std::string_view name;
  unsigned char code;            // always below 0x80
  std::string_view description;  // one sentence, as tarnkey(5) gives it
};

/// The actions that type their extra text in (a pattern, a file name, a
/// command): a binding of one without the text is most likely missing it.
inline constexpr std::array<std::string_view, 4> ACTIONS_THAT_TAKE_TEXT{"back-search", "examine",
                                                                        "forw-search", "shell"};

/// Actions of the command section, in list order. Synonyms share a code.
inline constexpr std::array<ActionName, 52> COMMAND_ACTIONS{{
    {"back-bracket", 36,
     "Move back to the opening bracket that matches the closing one on the bottom line."},
    {"back-line", 2, "Scroll back one line."},
    {"back-line-force", 30,
     "Scroll back one line, even where the pager would stop at the start of the file."},
    {"back-screen", 3, "Scroll back one screen."},
    {"back-scroll", 4, "Scroll back by the scroll amount, half a screen unless set."},
    {"back-search", 5,
     "Search back for a pattern; the extra text is typed in as the start of the pattern."},
    {"back-window", 34, "Scroll back one window, whose size may be set."},
    {"debug", 8, "Show the pager's debugging information."},
    {"display-flag", 7, "Show how an option is set."},
    {"display-option", 7, "Show how an option is set."},
    {"end", 16, "Go to the end of the file."},
    {"examine", 9, "Examine another file; the extra text is typed in as its name."},
    {"first-cmd", 10, "Give a command to run on each file as it is opened."},
    {"firstcmd", 10, "Give a command to run on each file as it is opened."},
    {"flush-repaint", 11,
     "Throw away what the pager holds of the file, read it again and repaint the screen."},
    {"forw-bracket", 35,
     "Move forward to the closing bracket that matches the opening one on the top line."},
    {"forw-forever", 50, "Scroll forward and keep reading as the file grows."},
    {"forw-line", 12, "Scroll forward one line."},
    {"forw-line-force", 29,
     "Scroll forward one line, even where the pager would stop at the end of the file."},
    {"forw-screen", 13, "Scroll forward one screen."},
    {"forw-screen-force", 40,
     "Scroll forward one screen, even where the pager would stop at the end of the file."},
    {"forw-scroll", 14, "Scroll forward by the scroll amount, half a screen unless set."},
    {"forw-search", 15,
     "Search forward for a pattern; the extra text is typed in as the start of the pattern."},
    {"forw-window", 33, "Scroll forward one window, whose size may be set."},
    {"goto-end", 16, "Go to the end of the file."},
    {"goto-line", 17, "Go to a line, the first unless a number is typed before the key."},
    {"goto-mark", 18, "Go to a mark set before."},
    {"help", 19, "Show the help."},
    {"index-file", 38, "Go to a file by its number in the list of files."},
    {"invalid", 102, "Take the key as a mistake: the pager rings the bell."},
    {"left-scroll", 41, "Scroll the view to the left."},
    {"next-file", 20, "Go to the next file of the list."},
    {"noaction", 101, "Do nothing: the key is taken, and no built-in binding acts on it."},
    {"percent", 21, "Go to a position given as a percentage of the file."},
    {"pipe", 37, "Send a part of the file to a shell command."},
    {"prev-file", 23, "Go to the previous file of the list."},
    {"quit", 24, "Leave the pager."},
    {"repaint", 25, "Repaint the screen."},
    {"repaint-flush", 11,
     "Throw away what the pager holds of the file, read it again and repaint the screen."},
    {"repeat-search", 43, "Search again for the last pattern, in the same direction."},
    {"repeat-search-all", 44,
     "Search again for the last pattern, in the same direction, through all files."},
    {"reverse-search", 45, "Search again for the last pattern, in the other direction."},
    {"reverse-search-all", 46,
     "Search again for the last pattern, in the other direction, through all files."},
    {"right-scroll", 42, "Scroll the view to the right."},
    {"set-mark", 26, "Set a mark at the current position."},
    {"shell", 27, "Run a shell command; the extra text is typed in as its start."},
    {"status", 28, "Show the name of the file and the position in it."},
    {"toggle-flag", 47, "Change how an option is set."},
    {"toggle-option", 47, "Change how an option is set."},
    {"undo-hilite", 39, "Stop highlighting the matches of the last search."},
    {"version", 31, "Show the pager's version."},
    {"visual", 32, "Edit the file in the editor."},
}};

/// Actions of the line-edit section, in list order.
inline constexpr std::array<ActionName, 19> LINE_EDIT_ACTIONS{{
    {"back-complete", 18, "Complete the file name before the cursor, with the previous match."},
    {"backspace", 1, "Delete the character before the cursor."},
    {"delete", 8, "Delete the character under the cursor."},
    {"down", 14, "Bring back the next line of the history."},
    {"end", 10, "Move the cursor to the end of the line."},
    {"expand", 15, "Replace the file name pattern before the cursor with every name it matches."},
    {"forw-complete", 17, "Complete the file name before the cursor, with the next match."},
    {"home", 9, "Move the cursor to the start of the line."},
    {"insert", 7, "Switch between inserting and replacing characters."},
    {"invalid", 102, "Take the key as a mistake: the pager rings the bell."},
    {"kill-line", 2, "Delete the whole line."},
    {"left", 4, "Move the cursor one character to the left."},
    {"literal", 19, "Take the next key as a character of the line, not as an editing key."},
    {"right", 3, "Move the cursor one character to the right."},
    {"up", 13, "Bring back the previous line of the history."},
    {"word-backspace", 11, "Delete the word before the cursor."},
    {"word-delete", 12, "Delete the word after the cursor."},
    {"word-left", 5, "Move the cursor one word to the left."},
    {"word-right", 6, "Move the cursor one word to the right."},
}};

/// A name that other programs give to one of our actions, which a source
/// may hold by mistake, and the action it is: "top" is goto-line.
struct OtherActionName {
  std::string_view name;
  std::string_view ours;
};

/// Other programs' names of command actions; none is a name of either list.
inline constexpr std::array<OtherActionName, 22> OTHER_COMMAND_NAMES{{
    {"top", "goto-line"},
    {"beginning-of-buffer", "goto-line"},
    {"bottom", "goto-end"},
    {"end-of-buffer", "goto-end"},
    {"search", "forw-search"},
    {"search-forward", "forw-search"},
    {"find", "forw-search"},
    {"search-backward", "back-search"},
    {"search-next", "repeat-search"},
    {"find-next", "repeat-search"},
    {"page-down", "forw-screen"},
    {"next-page", "forw-screen"},
    {"page-up", "back-screen"},
    {"previous-page", "back-screen"},
    {"scroll-down", "forw-scroll"},
    {"scroll-up", "back-scroll"},
    {"next-line", "forw-line"},
    {"line-down", "forw-line"},
    {"previous-line", "back-line"},
    {"line-up", "back-line"},
    {"exit", "quit"},
    {"redraw", "repaint"},
}};

/// Other programs' names of line-edit actions, as readline and emacs-like
/// editors name them.
inline constexpr std::array<OtherActionName, 11> OTHER_LINE_EDIT_NAMES{{
    {"beginning-of-line", "home"},
    {"end-of-line", "end"},
    {"backward-char", "left"},
    {"forward-char", "right"},
    {"backward-word", "word-left"},
    {"forward-word", "word-right"},
    {"delete-char", "delete"},
    {"backward-delete-char", "backspace"},
    {"kill-word", "word-delete"},
    {"backward-kill-word", "word-backspace"},
    {"complete", "forw-complete"},
}};

/// The code of `name` in `list` (exact, case-sensitive match); nullopt if no
/// row has that name.
constexpr std::optional<unsigned char> find_action_code(std::span<const ActionName> list,
                                                        std::string_view name) {
  for (const ActionName& row : list)
    if (row.name == name) return row.code;
  return std::nullopt;
}

/// The first name in list order that carries `code`; nullopt if none does.
constexpr std::optional<std::string_view> find_action_name(std::span<const ActionName> list,
                                                           unsigned char code) {
  for (const ActionName& row : list)
    if (row.code == code) return row.name;
  return std::nullopt;
}

}  // namespace tarnkey
