# The chain's reference model takes MPFR's correctly rounded functions.
include("${PROJECT_SOURCE_DIR}/cmake/MurlaneMpfr.cmake")

if(NOT TARGET murlane_mpfr)
    message(WARNING "MPFR not found (Debian: libmpfr-dev; scripts/install-deps.sh installs it): the chain tests are not built")
    return()
endif()

murlane_add_test(murlane_chain_tests
    SOURCES
        chain/VoiceCellTest.cpp
        chain/ChainBitExactTest.cpp
        chain/ChainStabilityTest.cpp
        chain/PinnedHashTest.cpp
    LIBS murlane_mpfr
    LABELS chain)
