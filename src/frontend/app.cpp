/*
 * Defines the shared run records, which start from frontend/app.h's defaults.
 */
#include "frontend/app.h"

AppContext app_context;
RunOptions run_options;
