# The device configuration: libzevcam built as a vendor tree builds its modules, with clang,
# libc++ and lld and the platform's flags (cmake/DeviceFlags.cmake), for Linux x86_64 or aarch64
# (aarch64 tests run through qemu-aarch64-static). Included by device-<llvm>-<arch>.cmake, which
# set ZEVCAM_DEVICE_LLVM (the LLVM version: 19, the platform's current generation, or 14, the
# oldest vendor trees still build with) and ZEVCAM_DEVICE_ARCH.
#
# libc++ is Debian's of that LLVM version for that architecture: the installed one when it is the
# host's (libc++ 19), otherwise the one scripts/device-libcxx.sh unpacks into the machine's cache
# folder and links as build/device-libcxx/<llvm>-<arch>, since Debian's libc++ packages of
# different versions and architectures cannot be installed together.
# Programs find it at run time through LD_LIBRARY_PATH (the test presets set it), as the aarch64
# programs find the rest of their runtime under qemu.
include(${CMAKE_CURRENT_LIST_DIR}/../DeviceFlags.cmake)

cmake_host_system_information(RESULT _host_arch QUERY OS_PLATFORM)
if(NOT ZEVCAM_DEVICE_ARCH STREQUAL _host_arch)
    set(CMAKE_SYSTEM_NAME Linux)
    set(CMAKE_SYSTEM_PROCESSOR ${ZEVCAM_DEVICE_ARCH})
endif()
set(CMAKE_LIBRARY_ARCHITECTURE ${ZEVCAM_DEVICE_ARCH}-linux-gnu)

set(_llvm /usr/lib/llvm-${ZEVCAM_DEVICE_LLVM})
set(CMAKE_C_COMPILER ${_llvm}/bin/clang)
set(CMAKE_CXX_COMPILER ${_llvm}/bin/clang++)
set(CMAKE_ASM_COMPILER ${_llvm}/bin/clang)
set(CMAKE_C_COMPILER_TARGET ${ZEVCAM_DEVICE_ARCH}-linux-gnu)
set(CMAKE_CXX_COMPILER_TARGET ${ZEVCAM_DEVICE_ARCH}-linux-gnu)
set(CMAKE_ASM_COMPILER_TARGET ${ZEVCAM_DEVICE_ARCH}-linux-gnu)
set(CMAKE_AR ${_llvm}/bin/llvm-ar CACHE FILEPATH "")
set(CMAKE_RANLIB ${_llvm}/bin/llvm-ranlib CACHE FILEPATH "")
set(CMAKE_NM ${_llvm}/bin/llvm-nm CACHE FILEPATH "")
set(CMAKE_OBJCOPY ${_llvm}/bin/llvm-objcopy CACHE FILEPATH "")
set(CMAKE_OBJDUMP ${_llvm}/bin/llvm-objdump CACHE FILEPATH "")
set(CMAKE_STRIP ${_llvm}/bin/llvm-strip CACHE FILEPATH "")

if(ZEVCAM_DEVICE_ARCH STREQUAL _host_arch AND EXISTS ${_llvm}/include/c++/v1/vector)
    set(ZEVCAM_DEVICE_LIBCXX ${_llvm})
else()
    # The checkout's link to the machine's cache, followed: the compile lines name the cache's
    # folder, the same for every checkout, not this one's (which would make each new clone's
    # compiles new ones to ccache).
    get_filename_component(_root ${CMAKE_CURRENT_LIST_DIR}/../.. ABSOLUTE)
    set(_link ${_root}/build/device-libcxx/${ZEVCAM_DEVICE_LLVM}-${ZEVCAM_DEVICE_ARCH})
    file(REAL_PATH ${_link} _unpacked)
    set(ZEVCAM_DEVICE_LIBCXX ${_unpacked}${_llvm})
    if(NOT EXISTS ${ZEVCAM_DEVICE_LIBCXX}/include/c++/v1/vector)
        message(FATAL_ERROR "No libc++ ${ZEVCAM_DEVICE_LLVM} for ${ZEVCAM_DEVICE_ARCH} in "
                            "${_link}: run scripts/device-libcxx.sh "
                            "${ZEVCAM_DEVICE_LLVM} ${ZEVCAM_DEVICE_ARCH}")
    endif()
endif()
set(ZEVCAM_DEVICE_LIBCXX_LIBDIR ${ZEVCAM_DEVICE_LIBCXX}/lib)

# As lists, for the project's own command lines too (the test plug-ins built the device way).
set(ZEVCAM_DEVICE_C_FLAGS ${ZEVCAM_DEVICE_GLOBAL_CFLAGS} ${ZEVCAM_DEVICE_WARNING_FLAGS})
if(ZEVCAM_DEVICE_LLVM VERSION_LESS 15)
    list(APPEND ZEVCAM_DEVICE_C_FLAGS ${ZEVCAM_DEVICE_CLANG14_CFLAGS})
endif()
set(ZEVCAM_DEVICE_CXX_FLAGS ${ZEVCAM_DEVICE_C_FLAGS}
    -stdlib++-isystem ${ZEVCAM_DEVICE_LIBCXX}/include/c++/v1)
set(ZEVCAM_DEVICE_LINK_FLAGS -stdlib=libc++ -L${ZEVCAM_DEVICE_LIBCXX_LIBDIR} ${ZEVCAM_DEVICE_LDFLAGS})
list(JOIN ZEVCAM_DEVICE_C_FLAGS " " _cflags)
list(JOIN ZEVCAM_DEVICE_CXX_FLAGS " " _cxxflags)
list(JOIN ZEVCAM_DEVICE_LINK_FLAGS " " _ldflags)
set(CMAKE_C_FLAGS_INIT "${_cflags}")
set(CMAKE_CXX_FLAGS_INIT "${_cxxflags}")
set(CMAKE_EXE_LINKER_FLAGS_INIT "${_ldflags}")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "${_ldflags}")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "${_ldflags}")
# Tells the project to give libzevcam Android.bp's own cflags and to build GoogleTest itself.
set(ZEVCAM_DEVICE_BUILD TRUE)

# Libraries of the target architecture only (multiarch), headers anywhere.
set(CMAKE_FIND_ROOT_PATH /usr/${ZEVCAM_DEVICE_ARCH}-linux-gnu /usr)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
if(ZEVCAM_DEVICE_ARCH STREQUAL "aarch64")
    set(CMAKE_IGNORE_PATH /usr/lib/x86_64-linux-gnu /lib/x86_64-linux-gnu)
    set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64-static)
else()
    set(CMAKE_IGNORE_PATH /usr/lib/aarch64-linux-gnu /lib/aarch64-linux-gnu)
endif()
