#include "frontend/app.h"

#include "frontend/seams.h"

AppContext app_context;
RunOptions run_options;
dWorldID physics_world;
dJointGroupID contact_group;
FrontendSeams seams;
