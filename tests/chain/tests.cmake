# The chain's reference model takes MPFR's correctly rounded functions.
find_path(MURLANE_MPFR_INCLUDE_DIR mpfr.h)
find_library(MURLANE_MPFR_LIBRARY mpfr)
find_library(MURLANE_GMP_LIBRARY gmp)

if(NOT MURLANE_MPFR_INCLUDE_DIR OR NOT MURLANE_MPFR_LIBRARY OR NOT MURLANE_GMP_LIBRARY)
    message(WARNING "MPFR not found (Debian: libmpfr-dev; scripts/install-deps.sh installs it): the chain tests are not built")
    return()
endif()

murlane_add_test(murlane_chain_tests
    SOURCES
        chain/VoiceCellTest.cpp
        chain/ChainBitExactTest.cpp
        chain/ChainStabilityTest.cpp
        chain/PinnedHashTest.cpp
    LIBS "${MURLANE_MPFR_LIBRARY}" "${MURLANE_GMP_LIBRARY}"
    LABELS chain)
target_include_directories(murlane_chain_tests PRIVATE "${MURLANE_MPFR_INCLUDE_DIR}")
