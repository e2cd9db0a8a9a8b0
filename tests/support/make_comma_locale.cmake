# Compiles a comma-decimal locale (de_DE, UTF-8) into OUT_DIR for the locale tests, which find it
# through LOCPATH. Run by CTest once per build tree: cmake -DOUT_DIR=... -P make_comma_locale.cmake
# A machine without localedef or the de_DE sources still passes here: the tests then look for an
# installed comma-decimal locale and skip with a message when there is none.
if(EXISTS ${OUT_DIR}/de_DE.UTF-8/LC_NUMERIC)
    return()
endif()
find_program(LOCALEDEF localedef)
if(NOT LOCALEDEF)
    message(STATUS "localedef not found: the locale tests use an installed locale or skip")
    return()
endif()
file(MAKE_DIRECTORY ${OUT_DIR})
# Into a folder of its own first, so that a run that fails half-way leaves no locale that the
# next run would take as complete.
set(partial ${OUT_DIR}/de_DE.UTF-8.partial)
file(REMOVE_RECURSE ${partial})
# localedef exits with 1 for warnings about the character map while writing a usable locale;
# whether it did is told by the LC_NUMERIC file.
execute_process(COMMAND ${LOCALEDEF} -i de_DE -f UTF-8 ${partial}
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(EXISTS ${partial}/LC_NUMERIC)
    file(RENAME ${partial} ${OUT_DIR}/de_DE.UTF-8)
else()
    file(REMOVE_RECURSE ${partial})
    message(STATUS "localedef failed (${result}): ${output}")
endif()
