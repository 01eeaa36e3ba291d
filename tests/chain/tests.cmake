murlane_add_test(murlane_chain_tests
    SOURCES
        chain/VoiceCellTest.cpp
        chain/ChainBitExactTest.cpp
    LABELS chain)
