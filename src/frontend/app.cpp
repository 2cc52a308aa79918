#include "frontend/app.h"

#include "frontend/seams.h"

AppContext app_context;
RunOptions run_options;
FrontendSeams seams;
