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

// What reading the command line asks of main.
enum CmdlineResult { CMDLINE_GO_ON, CMDLINE_EXIT };

// Reads the arguments after the program name. On CMDLINE_EXIT *exit_status is
// the status main returns (1 after an error, whose message is on standard
// error; 0 after "--open-home").
CmdlineResult cmdline_read(int count, char** args, RunOptions* options, AppContext* app, MainLocals* locals,
                           int* exit_status);
