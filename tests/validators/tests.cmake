# The verdict on the VST3 validator's report (scripts/vst3-validator-verdict.sh),
# on a recorded report and edits of it. The validators themselves run from
# scripts/validate.sh, after CTest.
add_test(NAME Validators.Vst3VerdictAcceptsOnlyTheUnnamedProgram
    COMMAND bash "${CMAKE_CURRENT_SOURCE_DIR}/validators/vst3-verdict-test.sh")
set_tests_properties(Validators.Vst3VerdictAcceptsOnlyTheUnnamedProgram PROPERTIES LABELS validators)
