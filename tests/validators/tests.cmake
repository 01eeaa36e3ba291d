# The verdict on the VST3 validator's report (scripts/vst3-validator-verdict.sh),
# on a recorded report and edits of it, and scripts/validate.sh itself with
# stand-in validators (an X server of its own for each). The validators
# themselves run from scripts/validate.sh, after CTest.
add_test(NAME Validators.Vst3VerdictAcceptsOnlyTheUnnamedProgram
    COMMAND bash "${CMAKE_CURRENT_SOURCE_DIR}/validators/vst3-verdict-test.sh")
add_test(NAME Validators.EachValidatorOnADisplayOfItsOwn
    COMMAND bash "${CMAKE_CURRENT_SOURCE_DIR}/validators/validate-displays-test.sh")
set_tests_properties(Validators.Vst3VerdictAcceptsOnlyTheUnnamedProgram Validators.EachValidatorOnADisplayOfItsOwn
    PROPERTIES LABELS validators)
