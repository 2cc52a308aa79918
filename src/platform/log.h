// The platform layer's small services: the log file every subsystem writes its
// diagnostics to, the layer's options from KOBL_OPTIONS, the monotonic clock
// with its sleep, and the modal message box for fatal errors.
#pragma once
#include <cstdint>

#define KOBL_PRINTF(f, a) __attribute__((format(printf, f, a)))

// Names the log file and writes its first lines. The file is KOBL_LOGFILE when
// that is set, else default_path (which may be null: no log). A leading ">>"
// appends, a leading ">" or none overwrites. Only the first log call of the run
// decides; later calls of this function do nothing.
void kobl_log_name_file(const char* default_path);
// One log line (the caller supplies the line end), prefixed with the time since
// system start; written with one write and flushed. The first call of a run
// that has not named a file takes KOBL_LOGFILE or leaves the log off.
void kobl_log(const char* format, ...) KOBL_PRINTF(1, 2);
// Logs "Error: %s\n".
void kobl_error(const char* text);
// Forgets the log decision so that the next call decides again (tests).
void kobl_log_reset();

// Options from KOBL_OPTIONS, written as [key:value][key:value]...
int kobl_option_bool(const char* name, int default_value);
int kobl_option_int(const char* name, int default_value);
// Forgets the options text read so far, so that the next query reads
// KOBL_OPTIONS again (tests).
void kobl_options_reset();

// The clock: microseconds since system start (CLOCK_MONOTONIC), 64 bits so
// nothing wraps.
int64_t kobl_clock_us();
// Replaces the clock's source (tests); null restores the system clock.
void kobl_clock_set_source(int64_t (*source_us)());
// Time since system start as whole seconds and microseconds; returns 1.
int kobl_time_now(int* seconds, int* microseconds);
// Returns after at least the given time; the last millisecond is spent yielding.
// A quit signal (kobl_quit_requested) ends the wait early, within 50 ms.
void kobl_sleep(int seconds, int microseconds);
// Replaces the whole wait of kobl_sleep (tests with a fake clock advance it
// there); null restores the real wait.
void kobl_sleep_set_hook(void (*sleep_us)(int64_t us));

// Shows a modal box with the title and the formatted text (at most 1023
// characters) and an OK button; the text also goes to standard error so that
// it is seen without a display. A quit signal closes the box and returns.
void kobl_message_box(const char* title, const char* format, ...) KOBL_PRINTF(2, 3);
