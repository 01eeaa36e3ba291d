# Checks of the repository itself: cheap, and needing nothing built.
#   murlane_format                every C++ source formatted as .clang-format says
#   murlane_readme_deliverables   the README's table of build/ paths names what
#                                 the first command makes (scripts/deliverables.list)
#   murlane_script_help           scripts run with --help print it and change nothing

find_program(MURLANE_CLANG_FORMAT NAMES clang-format-14 clang-format)
if(MURLANE_CLANG_FORMAT)
    add_test(NAME murlane_format
        COMMAND bash scripts/check-format.sh "${MURLANE_CLANG_FORMAT}"
        WORKING_DIRECTORY "${PROJECT_SOURCE_DIR}")
    set_tests_properties(murlane_format PROPERTIES LABELS checks TIMEOUT 120)
else()
    message(STATUS "clang-format 14 not found: the format check is not registered (scripts/install-deps.sh tests installs it)")
endif()

add_test(NAME murlane_readme_deliverables
    COMMAND bash scripts/check-deliverables.sh --readme
    WORKING_DIRECTORY "${PROJECT_SOURCE_DIR}")
set_tests_properties(murlane_readme_deliverables PROPERTIES LABELS checks TIMEOUT 60)

# The scripts that take --help print it and change nothing (script-help-test.sh).
add_test(NAME murlane_script_help
    COMMAND bash "${CMAKE_CURRENT_SOURCE_DIR}/checks/script-help-test.sh" loudness-picture.sh ardour-check.sh
    WORKING_DIRECTORY "${PROJECT_SOURCE_DIR}")
set_tests_properties(murlane_script_help PROPERTIES LABELS checks TIMEOUT 60)
