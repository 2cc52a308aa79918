/*
 * Defines the single copies of the renderer's shared options, counters and alpha.
 */
#include "render/render_state.h"

RenderOptions render_options;
RenderStats render_stats;
float render_model_alpha = 1.0f;
