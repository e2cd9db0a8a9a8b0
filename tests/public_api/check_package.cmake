# Script mode: see CMakeLists.txt beside this file.
function(run)
    # Arguments that hold lists (a compiler launcher) stay one argument each.
    cmake_parse_arguments(PARSE_ARGV 0 ARG "" "" "")
    execute_process(COMMAND ${ARG_UNPARSED_ARGUMENTS}
                    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "failed (${rc}): ${ARGN}\n${out}\n${err}")
    endif()
endfunction()

set(prefix ${WORK_DIR}/prefix)
file(REMOVE_RECURSE ${WORK_DIR})
run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})
# libyuv's headers come with the library, where zevcam::zevcam and zevcam.pc point.
if(NOT EXISTS ${prefix}/include/zevcam/libyuv/libyuv.h
   OR NOT EXISTS ${prefix}/include/zevcam/libyuv/libyuv/cpu_id.h)
    message(FATAL_ERROR "libyuv's headers are not installed under include/zevcam/libyuv")
endif()

# find_package(zevcam) and zevcam::zevcam
run(${CMAKE_COMMAND} -S ${CONSUMER_DIR} -B ${WORK_DIR}/cmake-build -G Ninja
    -DCMAKE_PREFIX_PATH=${prefix} -DCMAKE_CXX_COMPILER=${CXX}
    "-DCMAKE_CXX_COMPILER_LAUNCHER=${LAUNCHER}"
    "-DCMAKE_CXX_FLAGS=${CXX_FLAGS}" "-DCMAKE_EXE_LINKER_FLAGS=${LINK_FLAGS}")
run(${CMAKE_COMMAND} --build ${WORK_DIR}/cmake-build)
run(${WORK_DIR}/cmake-build/consumer)

# pkg-config: the program runs from the prefix with no run path or library path of its own.
set(ENV{PKG_CONFIG_PATH} ${prefix}/lib/pkgconfig)
execute_process(COMMAND pkg-config --cflags --libs zevcam OUTPUT_VARIABLE pc RESULT_VARIABLE rc
                OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "pkg-config does not know zevcam")
endif()
separate_arguments(pc UNIX_COMMAND "${pc}")
separate_arguments(cxx_flags UNIX_COMMAND "${CXX_FLAGS} ${LINK_FLAGS}")
run(${CXX} ${cxx_flags} ${CONSUMER_DIR}/consumer.cpp -o ${WORK_DIR}/consumer-pc ${pc}
    -lzevcam_host_properties)
set(ENV{LD_LIBRARY_PATH} "")
run(${WORK_DIR}/consumer-pc)

# Below C++20 the framework header must stop the build and say why.
execute_process(COMMAND ${CXX} -fsyntax-only ${pc} -std=c++17 ${CONSUMER_DIR}/consumer.cpp
                RESULT_VARIABLE rc ERROR_VARIABLE err OUTPUT_QUIET)
if(rc EQUAL 0 OR NOT err MATCHES "C\\+\\+20")
    message(FATAL_ERROR "a C++17 build of <zevcam/zevcam.h> was not refused clearly:\n${err}")
endif()
message(STATUS "installed package: find_package, pkg-config and the C++17 guard all fine")
