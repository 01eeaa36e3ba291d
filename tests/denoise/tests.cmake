# The noise reduction stage, the renderer's input through it and the live
# program's processor with it in front.
if(TARGET murlane_render)
    murlane_add_test(murlane_denoise_tests
        SOURCES
            denoise/NoiseReductionTest.cpp
            denoise/DenoisedInputTest.cpp
            denoise/StandaloneProcessorTest.cpp
            ../plugin/standalone/StandaloneProcessor.cpp
        LIBS murlane_denoise murlane_render
        LABELS denoise)
endif()
