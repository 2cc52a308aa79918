# Finds the libraries of tools/install-deps and checks that ODE is the
# double-precision build the simulation is written for.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
pkg_check_modules(ODE REQUIRED IMPORTED_TARGET ode)
pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET sdl2)
pkg_check_modules(OPENAL REQUIRED IMPORTED_TARGET openal)
pkg_check_modules(PNG REQUIRED IMPORTED_TARGET libpng)
pkg_check_modules(ZLIB REQUIRED IMPORTED_TARGET zlib)
pkg_check_modules(EGL REQUIRED IMPORTED_TARGET egl)
pkg_check_modules(FREETYPE REQUIRED IMPORTED_TARGET freetype2)  # the data generator's lettering
find_package(OpenGL REQUIRED COMPONENTS OpenGL)
find_package(GTest REQUIRED)

pkg_get_variable(ODE_PRECISION ode precision)
if(NOT ODE_PRECISION STREQUAL "dDOUBLE")
  message(FATAL_ERROR
    "ODE is built with precision '${ODE_PRECISION}', but Rutline needs the "
    "double-precision build (ode.pc: precision=dDOUBLE). Install Debian's "
    "libode-dev or build ODE with --enable-double-precision.")
endif()
include(CheckCXXSourceCompiles)
set(CMAKE_REQUIRED_INCLUDES ${ODE_INCLUDE_DIRS})
check_cxx_source_compiles("
#include <ode/ode.h>
#if !defined(dDOUBLE)
#error single precision
#endif
int main() { return 0; }" RL_ODE_IS_DOUBLE)
unset(CMAKE_REQUIRED_INCLUDES)
if(NOT RL_ODE_IS_DOUBLE)
  message(FATAL_ERROR "ODE's headers do not define dDOUBLE: Rutline needs the double-precision ODE.")
endif()
