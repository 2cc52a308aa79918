// DataStream: the one stream through which every file is read and written.
// A name beginning with "@" is a data file name, looked up in the data folders
// and then in the data-file index (loose files and archive members, letter
// case ignored, a ".gz" form inflated on the fly); any other name is a path.
//
// Reading goes through a one-character pushback, the slice bound of an archive
// member and the inflater. A "wb" stream writes a temporary file beside its
// target and dfile_close puts it in place only when every write succeeded, so
// a failed save never destroys the file it was replacing. Writes with "@" go
// to the home folder only.
#pragma once
#include <cstddef>

struct DataStream;

// mode: "rb" or "wb" (a mode with "r" and no "+" reads; every other writes).
// "wbi" writes in place: the new file takes the name at once (an open reader
// of the old file keeps reading the old one), so whatever was written and
// flushed stays when the program dies; a recording wants that.
// "wbo" writes where the path is, as a program's output option does, for
// paths the player names: a named pipe, a device, a link's target, or a
// regular file created or emptied at the open; nothing is renamed. A pipe
// without a reader is waited for until one comes or a quit signal arrives.
// Null when the file can't be opened (errno says why) or memory runs out.
DataStream* dfile_open_new(const char* name, const char* mode);
// Closes and frees the stream. 1 when all went well; for a write stream, when
// every write succeeded and the new file replaced the old one (else the old
// file is kept and 0 returned).
int dfile_close(DataStream* stream);
// Closes and frees a write stream without putting its file in place.
void dfile_discard(DataStream* stream);

// Next byte 0..255, or -1 at the end.
int dfile_getc(DataStream* stream);
// A line of at most size - 1 bytes, its line feed kept when it fits; null
// when the end came before any byte.
char* dfile_gets(DataStream* stream, char* buffer, int size);
// Bytes stored, at most count.
size_t dfile_read(DataStream* stream, void* buffer, size_t count);

int dfile_putc(DataStream* stream, int byte);             // 1 when written
int dfile_puts(DataStream* stream, const char* text);     // negative on failure
size_t dfile_write(DataStream* stream, const void* data, size_t count);
int dfile_printf(DataStream* stream, const char* format, ...) __attribute__((format(printf, 2, 3)));
int dfile_flush(DataStream* stream);

// A scanf over the stream with the program's own rules: a literal that does
// not match returns -1 at once; a conversion that finds nothing returns the
// count so far; the character that stopped a conversion is read next.
// Conversions: d i o x X (h: short, l: long, ll: long long), f (float; l:
// double; L: long double), s, c, [set], n, %. An assigned "%s" or "%[" must
// carry a width (the buffer holds width + 1): one without ends the call.
int dfile_scanf(DataStream* stream, const char* format, ...) __attribute__((format(scanf, 2, 3)));

// Moves an uncompressed stream to a byte offset inside its data: 1, or 0 when
// refused (a gzip stream, an offset at or past the end of the slice).
int dfile_seek(DataStream* stream, long offset);
// The offset dfile_seek would need to come back here (uncompressed streams).
long dfile_tell(DataStream* stream);
