# Builds the Debian package afresh into OUTPUT (the package tests' fixture).
#   cmake -D CPACK=<cpack> -D CONFIG=<build>/CPackConfig.cmake -D OUTPUT=<folder> -P BuildPackage.cmake
file(REMOVE_RECURSE "${OUTPUT}")
execute_process(COMMAND "${CPACK}" --config "${CONFIG}" -B "${OUTPUT}" RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "cpack failed (${result})")
endif()
