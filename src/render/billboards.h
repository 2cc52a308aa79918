// The billboard pass of the scene: the track's billboards (the dirt
// particles first) sorted far to near on integer keys along the camera's
// back axis, reordered within a short look-ahead to draw the same texture
// together where that changes nothing on screen, and drawn as upright quads
// facing the camera. The order is decided without GL.
#pragma once

struct Billboard;

enum { BILLBOARD_PARTICLES = 2000 };

// The sort key of a distance v along the back axis (1/1024 foot steps).
int billboard_key(float v);
// Keys every billboard, and fills order with the indices of those that
// take part (a texture, a non-zero alpha, in front of the eye), farthest
// first, ended by -1; order has room for 2 x count + 1. Their count.
int billboard_sort(Billboard* billboards, int count, const float back[3], const float eye[3], int* order);
// 1 when two billboards overlap as the eye sees them in the horizontal
// plane (right: the camera's horizontal right axis).
int billboards_overlap(const Billboard& a, const Billboard& b, const float right[3], const float eye[3]);
// Moves a later billboard of the same texture up behind each one, within
// the look-ahead, when none of those it passes overlaps it.
void billboard_batch(const Billboard* billboards, int* order, int n, const float right[3], const float eye[3],
                     int lookahead);
// The whole pass over the track's billboards.
void render_billboards(const float eye[3], const float rotation[9]);
