# Checks of the repository itself: cheap, and needing nothing built but the
# programs the last one looks into.
#   murlane_format                every C++ source formatted as .clang-format says
#   murlane_readme_deliverables   the README's table of build/ paths names what
#                                 the first command makes (scripts/deliverables.list)
#   murlane_script_help           scripts run with --help print it and change nothing
#   murlane_no_window_code        the command-line programs link no window code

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

# The command-line programs link no window code (check-no-window-code.sh).
set(murlane_command_line_programs)
foreach(program IN ITEMS murlane-render murlane-bench murlane-loudness-bench murlane-mathcheck murlane-demo-voice
                         murlane-loudness-picture)
    if(TARGET ${program})
        list(APPEND murlane_command_line_programs "$<TARGET_FILE:${program}>")
    endif()
endforeach()
if(murlane_command_line_programs AND CMAKE_NM)
    add_test(NAME murlane_no_window_code
        COMMAND bash "${CMAKE_CURRENT_LIST_DIR}/check-no-window-code.sh" "${CMAKE_NM}" ${murlane_command_line_programs})
    set_tests_properties(murlane_no_window_code PROPERTIES LABELS checks TIMEOUT 60)
endif()
