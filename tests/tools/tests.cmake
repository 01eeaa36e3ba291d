# The offline renderer, run as a program the way users run it.
if(TARGET murlane-render)
    murlane_add_test(murlane_tools_tests
        SOURCES
            tools/RenderToolTest.cpp
            tools/RenderHashTest.cpp
        LABELS tools)
    add_dependencies(murlane_tools_tests murlane-render)
    target_compile_definitions(murlane_tools_tests PRIVATE
        MURLANE_RENDER_EXECUTABLE="$<TARGET_FILE:murlane-render>")
endif()
