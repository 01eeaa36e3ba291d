murlane_add_test(murlane_chain_tests
    SOURCES
        chain/VoiceCellTest.cpp
        chain/ChainBitExactTest.cpp
        chain/ChainStabilityTest.cpp
    LABELS chain)
