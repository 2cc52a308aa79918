// What the stream's scanf needs beyond the public stream operations: looking
// at the next character without taking it.
#pragma once
#include "files/datastream.h"

// The next character (left in the pushback), or -1 at the end.
int dfile_peek(DataStream* stream);
// Takes the character dfile_peek returned.
void dfile_consume(DataStream* stream);
