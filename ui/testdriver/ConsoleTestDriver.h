// The console test driver: a file of console lines entered one by one into
// the shown main window, as a user types them, each followed by the wait a
// script call makes for the jobs and events it caused. After each line the
// console's new texts and one line "= STATUS pc=0x... halted|running|
// disconnected" go to the output, so that tests and screenshots can drive the
// real program. Only a build with TARSUS_TEST_DRIVER has it (ConsoleTestStart.h).
//
// Lines beginning with "#" belong to the driver:
//   #grab FILE          a PNG of the whole screen (of the main window on the
//                       offscreen platform, which has no screen contents)
//   #wait STATE [MS]    waits until the target is halted, running or
//                       disconnected, at most MS ms (default 30,000), then
//                       prints the status line
//   #answer BUTTON      the next modal box is answered with that button
//                       ("Yes", "No", "OK", ...; in a dialog, the push button
//                       of that text); unanswered boxes are closed with
//                       Escape. Every box is printed as "= BOX title: text"
//   #leave              the next modal box is neither answered nor closed:
//                       the program (or a signal ending it) closes it
//   #disasm START END   the disassembly window's rows of [START, END), one a
//                       line: "L label", "S source line", item rows as copied
//   #marks [LINE]       the source window's file and tab, PC location,
//                       highlighted lines and addresses with their colour
//                       names, cursor, and per visible row "line N" or
//                       "inst ADDR", the side bar's row address and its two
//                       icons; with LINE, scrolled the least that shows it
//   #expand LINE        the source window expands that line of its document
//   #type LINE TEXT     the source window's current document takes TEXT
//                       and a line break at the start of line LINE, typed
//                       into the editor key by key
//   #click NAME         the visible button of that object name is clicked
//   #keys TEXT          TEXT typed key by key into a shown dialog's focus
//                       widget, else into the focused widget
//   #textline WINDOW N  the text view of the named window has its text
//                       cursor put at the start of line N (from 0)
//   #unwind             the call stack unwound, as its window does after a
//                       halt, so that the code views mark the callers; with
//                       the call stack window open, by that window
//   #rows WINDOW        once no shown row of that model-view window waits
//                       for its value (and no coalesced read is due), at
//                       most 30,000 ms, or MS with #rows "WINDOW" MS:
//                       "= ROWS name", then per shown row in view order
//                       (children of expanded rows too) its depth, "*"
//                       after it on the current row, and the display texts
//                       of the shown columns, tab-separated (a tab, line
//                       break or backslash in a text escaped as in C); a
//                       window of the shown main window that is closed or
//                       behind another tab is an error that says so
//   #open "WINDOW" PATH the model-view window's view expands the rows along
//                       the path of column-0 texts, separated by "/"
//   #select "WINDOW" N  the Nth shown top-level row (from 0) of the
//                       model-view window becomes current, as a click makes it;
//                       a "/" path instead of N: that row, its parents opened
//   #context "WINDOW" [ENTRY]  the window's context menu on its current row,
//                       painted (for a "#grabnext") and closed; with ENTRY
//                       that entry is triggered afterwards
//   #grabnext FILE      a PNG of the next modal box or context menu, once
//                       painted, before it is answered or closed
//   #uncheck TEXT       in the next modal box, the list item or check box of
//                       that text is unchecked, as a click does
//   #memory [1|2|4]     View.Memory's window, with items of that many bytes
//                       when given, once its read is answered: "= MEMORY"
//                       and its title, then its lines as it writes them
//   #export FILE WINDOW the samples table of the data graph or power graph
//                       window WINDOW (found as FindWindow finds it) written
//                       to FILE as its Export action writes it, without the
//                       file dialog; then "= EXPORT name: N rows"
//   #terminal [TEXT]    TEXT typed into the terminal's input line with
//                       Return; then, once the terminal polls no more,
//                       "= TERMINAL" and the text it took since the last
//                       "#terminal", C-escaped
//   #jobs on|off        after each line "= JOBS" and the types of the jobs
//                       the line caused, in the order the device thread ran them
//   #menu PATH          the menu bar's menu and its submenus along the path
//                       opened as a user opens them and left open for a
//                       "#grab"; titles are separated by "/" ("&" not
//                       counted), "#N" is the Nth entry (from 1) of the menu
//                       before it. An entry that opens no submenu, last in
//                       the path, is triggered and the menus close
// A line after which the main window has closed (File.Exit) ends the run
// with "= CLOSED".
// "#grab" and "#answer" lines at the top of the file act on the dialog that
// the first show of the window opens (welcome screen, wizard), while it is
// open; when it opens none, they run as the file's first lines.
//   # text              a comment
// A "#" line the driver does not know is an error ("= ERROR ..."): the run
// goes on and ends with exit code 1.
#pragma once

#include <QString>
#include <QStringList>

#include <cstdio>
#include <functional>

// Runs the file's lines; the exit code: 0, 1 after a failed driver line, 2
// when the file cannot be read. GUI thread, with the main window shown.
int RunConsoleTestFile(const QString& path, std::FILE* out);
// The same for lines in memory; each output line goes to out.
int RunConsoleTestLines(const QStringList& lines, const std::function<void(const QString&)>& out);
