# The plug-in window: binding, interaction, rendering and lifetime.
# Rendering and accessibility need an X display (scripts/test.sh provides Xvfb).
murlane_add_test(murlane_editor_tests
    SOURCES
        editor/EditorBindingTest.cpp
        editor/EditorInteractionTest.cpp
        editor/EditorRenderTest.cpp
        editor/EditorLifetimeTest.cpp
    LABELS editor)
