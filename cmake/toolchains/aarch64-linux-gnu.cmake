# Cross-build for Linux aarch64 with Debian's cross compiler against Debian's arm64 packages
# (multiarch: headers shared, libraries under /usr/lib/aarch64-linux-gnu). Tests run through
# qemu-aarch64-static.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)

set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(CMAKE_ASM_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_NM aarch64-linux-gnu-nm CACHE FILEPATH "")
set(CMAKE_OBJCOPY aarch64-linux-gnu-objcopy CACHE FILEPATH "")

# Search the arm64 library folders only, headers anywhere (multiarch shares /usr/include).
set(CMAKE_FIND_ROOT_PATH /usr/aarch64-linux-gnu /usr)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_IGNORE_PATH /usr/lib/x86_64-linux-gnu /lib/x86_64-linux-gnu)

# The arm64 multiarch runtime (libc6:arm64, libstdc++6:arm64) is installed beside the host's, so
# the emulator needs no -L: with -L, qemu-user 7.2 hangs the first thread a guest starts.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64-static)
