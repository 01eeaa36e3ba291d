# The renderer's loudness library: meter, true-peak limiter, gain search,
# targets, report. ffmpeg's ebur128 filter is the independent meter.
if(TARGET murlane_loudness)
    murlane_add_test(murlane_loudness_tests
        SOURCES
            loudness/EncodeCheckTest.cpp
            loudness/FfmpegMeter.cpp
            loudness/GainSearchTest.cpp
            loudness/LimitingForecastTest.cpp
            loudness/LoudnessMeterTest.cpp
            loudness/LoudnessReportTest.cpp
            loudness/TruePeakDetectorTest.cpp
            loudness/TruePeakLimiterTest.cpp
        LIBS murlane_loudness PkgConfig::MURLANE_SNDFILE
        LABELS loudness)
endif()
