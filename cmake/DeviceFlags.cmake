# The flags a vendor tree's build gives libzevcam, in one place: the device toolchain files
# (cmake/toolchains/device-*.cmake) build with them, and the test android_bp.matches_cmake checks
# that Android.bp's module asks for the same (cflags, cpp_std). Readable in script mode too.

# What the platform passes to every C and C++ module.
set(ZEVCAM_DEVICE_GLOBAL_CFLAGS
    -DANDROID -fno-exceptions -O2 -g -fno-strict-aliasing -ffp-contract=off
    -ftrivial-auto-var-init=zero -fcommon -faddrsig -ffunction-sections -fdata-sections
    -fno-short-enums -funwind-tables -fstack-protector-strong -D_FORTIFY_SOURCE=2
    -fvisibility-inlines-hidden)
# The platform's warning set, for every module as well.
set(ZEVCAM_DEVICE_WARNING_FLAGS
    -W -Wall -Wno-unused -Winit-self -Wpointer-arith -Wimplicit-fallthrough -Wsign-promo
    -Wunreachable-code-loop-increment -Werror=return-type -Werror=non-virtual-dtor
    -Werror=format-security -Werror=int-conversion -Werror=address -Werror=sequence-point
    -Werror=bool-operation -Werror=int-in-bool-context -Werror=int-to-pointer-cast
    -Werror=pointer-to-int-cast -Werror=xor-used-as-pow -Werror=fortify-source
    -Werror=address-of-temporary -Werror=string-plus-int)
# Clang 14 accepts -ftrivial-auto-var-init=zero only with this switch, which the platform passes
# to that toolchain; later ones take the flag alone.
set(ZEVCAM_DEVICE_CLANG14_CFLAGS
    -enable-trivial-auto-var-init-zero-knowing-it-will-be-removed-from-clang)
# What the platform links every shared library and executable with.
set(ZEVCAM_DEVICE_LDFLAGS
    -fuse-ld=lld -Wl,--icf=safe -Wl,-z,noexecstack -Wl,-z,relro -Wl,-z,now -Wl,--build-id=md5
    -Wl,--fatal-warnings -Wl,--no-undefined-version)

# Android.bp's libzevcam module: its own cflags and language standard, given to the libzevcam
# target (not to the tests) by a device build.
set(ZEVCAM_DEVICE_MODULE_CFLAGS
    -Wall -Wextra -Werror -Wshadow -Wmissing-declarations -Wnon-virtual-dtor -fvisibility=hidden)
set(ZEVCAM_DEVICE_CPP_STD c++20)
