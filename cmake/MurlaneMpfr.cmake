# MPFR (Debian's libmpfr-dev), the reference of the chain's correctly rounded
# functions for murlane-mathcheck and the chain tests. Defines the target
# murlane_mpfr when MPFR and GMP are found; the callers skip what needs it
# otherwise.
include_guard(GLOBAL)

find_path(MURLANE_MPFR_INCLUDE_DIR mpfr.h)
find_library(MURLANE_MPFR_LIBRARY mpfr)
find_library(MURLANE_GMP_LIBRARY gmp)

if(MURLANE_MPFR_INCLUDE_DIR AND MURLANE_MPFR_LIBRARY AND MURLANE_GMP_LIBRARY)
    add_library(murlane_mpfr INTERFACE)
    target_include_directories(murlane_mpfr INTERFACE "${MURLANE_MPFR_INCLUDE_DIR}")
    target_link_libraries(murlane_mpfr INTERFACE "${MURLANE_MPFR_LIBRARY}" "${MURLANE_GMP_LIBRARY}")
endif()
