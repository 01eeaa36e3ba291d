# The noise reduction stage, and the renderer's input through it.
if(TARGET murlane_denoise AND TARGET murlane_render)
    murlane_add_test(murlane_denoise_tests
        SOURCES
            denoise/NoiseReductionTest.cpp
            denoise/DenoisedInputTest.cpp
        LIBS murlane_denoise murlane_render
        LABELS denoise)
endif()
