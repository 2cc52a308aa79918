#include "render/render_state.h"

RenderOptions render_options;
RenderStats render_stats;
