// Capturing what the game shows and plays: the screenshot key's numbered
// PNG files in the home folder ("screenshot%03d.png"), "--record-video"'s
// binary PPM pictures on standard output (one per drawn frame) and
// "--record-audio"'s raw readback blocks (one per race tick) in a file. Both
// streams run in game time; a stream whose write fails says so once and
// stops.
#pragma once

struct KoblAudioDevice;

void screenshot_save();
// The number the next screenshot takes, from the counter (0 or less at
// first: the data files named "screenshot" and a number raise it); the
// counter moves on. -1 when no number is left.
int screenshot_next_number(int* counter, const char* const* names);

// Start-up, with "--record-video": standard output becomes the stream.
void capture_video_start();
// The viewport as one "P6" picture on the stream.
void capture_video_frame();

// "--record-audio"'s path, opened where it is: a named pipe (waited for
// until it has a reader), a device, a link's target, or a regular file
// created or emptied. A failure is said with its reason; play goes on.
void capture_audio_open(const char* file);
// The device's next 1380-byte block into the file.
void capture_audio_block(KoblAudioDevice* device);
void capture_audio_close();
