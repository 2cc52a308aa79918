// The command line: options that override the settings and derived detail
// values, the demo file as the one bare argument, and the errors that end the
// program before any window opens.
#pragma once

struct RunOptions;
struct AppContext;
struct MainLocals;

struct CmdlineCursor {
    int left;             // arguments not yet taken
    char** current;       // the argument being looked at
    int end_of_options;   // set by "--"
};

// Tries one option at the current argument; 1 when it matched (the cursor is
// past it). value null: an option without a value. For an option with a value
// *value is the text after "=" or the next argument, or null when the option
// is the last argument.
int cmdline_match(CmdlineCursor* cursor, const char* name, const char** value);

// What reading the command line asks of main: go on with the start-up, end
// with status 1 after an error (its message is then on standard error), or
// open the home folder and end with status 0 ("--open-home").
enum CmdlineResult { CMDLINE_GO_ON, CMDLINE_ERROR, CMDLINE_OPEN_HOME };

// Reads the arguments after the program name.
CmdlineResult cmdline_read(int count, char** args, RunOptions* options, AppContext* app, MainLocals* locals);
