# Script mode: builds subproject/ (libzevcam from this source tree inside another project, with
# that project's defaults: no warnings as errors, no tests, no tool) and runs its program. The
# build in WORK_DIR is kept and brought up to date by the next run, which may come from another
# build tree of this checkout (tests/public_api/CMakeLists.txt): one run at a time.
function(run)
    # Arguments that hold lists (a compiler launcher) stay one argument each.
    cmake_parse_arguments(PARSE_ARGV 0 ARG "" "" "")
    execute_process(COMMAND ${ARG_UNPARSED_ARGUMENTS}
                    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "failed (${rc}): ${ARGN}\n${out}\n${err}")
    endif()
endfunction()

file(MAKE_DIRECTORY ${WORK_DIR})
file(LOCK ${WORK_DIR}.lock TIMEOUT 900)
if(NOT EXISTS ${WORK_DIR}/build.ninja)
    file(REMOVE_RECURSE ${WORK_DIR})
    run(${CMAKE_COMMAND} -S ${SUBPROJECT_DIR} -B ${WORK_DIR} -G Ninja
        -DZEVCAM_SOURCE_DIR=${SOURCE_DIR} -DCMAKE_CXX_COMPILER=${CXX} -DCMAKE_C_COMPILER=${CC}
        "-DCMAKE_CXX_COMPILER_LAUNCHER=${LAUNCHER}" "-DCMAKE_C_COMPILER_LAUNCHER=${LAUNCHER}"
        "-DCMAKE_CXX_FLAGS=${CXX_FLAGS}" "-DCMAKE_C_FLAGS=${C_FLAGS}"
        "-DCMAKE_EXE_LINKER_FLAGS=${LINK_FLAGS}" "-DCMAKE_SHARED_LINKER_FLAGS=${SHARED_LINK_FLAGS}")
endif()
run(${CMAKE_COMMAND} --build ${WORK_DIR} --parallel 4)
run(${WORK_DIR}/subproject_consumer)
message(STATUS "subproject: zevcam::zevcam, zevcam::host_properties and zevcam::zevcfg_ini linked")
