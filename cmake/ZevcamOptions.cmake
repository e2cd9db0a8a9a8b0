# Per-target compile settings shared by the library, its host stand-ins, tests and tools.

# Our presets and CI make every warning an error; a consumer's build (another compiler version,
# another build type) must not fail on a warning we have not seen yet, so it is off by default.
option(ZEVCAM_WARNINGS_AS_ERRORS "Turn compiler warnings into errors (-Werror)" OFF)

function(zevcam_target_warnings target)
    target_compile_options(${target} PRIVATE
        -Wall -Wextra -Wshadow -Wmissing-declarations -Wnon-virtual-dtor)
    if(ZEVCAM_WARNINGS_AS_ERRORS)
        target_compile_options(${target} PRIVATE -Werror)
    endif()
endfunction()

# Settings every artefact of ours gets. Template members and template static data are weak
# definitions shared across libraries: GCC would otherwise make the data GNU unique ('u'), which
# Android's linker does not have.
function(zevcam_target_defaults target)
    zevcam_target_warnings(${target})
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
        target_compile_options(${target} PRIVATE $<$<COMPILE_LANGUAGE:CXX>:-fno-gnu-unique>)
    endif()
endfunction()
