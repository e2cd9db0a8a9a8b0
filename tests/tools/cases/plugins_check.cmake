# plugins check: each fixture plug-in reported for exactly its fault, once, for both
# architectures from this host (the other architecture's against its own libzevcam.so); the
# correct ones report nothing. Exit 0 no findings (warnings alone included), 1 findings, 2 usage,
# 3 a file that cannot be read or is no sound shared library. What each row prints is in
# plugins_check/<row>.stdout and .stderr; {against} is the libzevcam.so the row checks against,
# {native_arch} the architecture this build is for.
set(fixtures ${zevcam_fixture_root})

foreach(arch x86_64 aarch64)
    if(NOT zevcam_fixture_have_${arch})
        continue()
    endif()
    set(against)
    set(against_path $<TARGET_FILE:zevcam>)
    if(NOT arch STREQUAL zevcam_fixture_native_arch)
        set(against --against ${zevcam_fixture_framework_${arch}})
        set(against_path ${zevcam_fixture_framework_${arch}})
    endif()
    # One finding each.
    set(with_findings legacy gnu_unique hidden version_script version_script_object bsymbolic
                      dynamic_list getname not_needed unknown_member unknown_function own_family)
    if(zevcam_fixture_have_lld)
        list(APPEND with_findings packed)
    endif()
    set(without_findings correct hidden_stripped unique_inline)
    if(zevcam_fixture_have_clang)
        list(APPEND with_findings clang_legacy clang_hidden)
        list(APPEND without_findings clang_correct)
    endif()
    foreach(fixture IN LISTS with_findings)
        zevcam_tool_case(plugins_check_${arch}_${fixture} EXIT 1 PLACEHOLDERS against ${against_path}
            ARGS plugins check ${against} ${fixtures}/${arch}/lib${fixture}.so)
    endforeach()
    # No finding, perhaps a warning: a stripped file hides what it could have, and a GNU unique
    # symbol outside the framework keeps glibc from unloading the plug-in.
    foreach(fixture IN LISTS without_findings)
        zevcam_tool_case(plugins_check_${arch}_${fixture} EXIT 0 PLACEHOLDERS against ${against_path}
            ARGS plugins check ${against} ${fixtures}/${arch}/lib${fixture}.so)
    endforeach()
    # No sound shared library: cut at a header or table, a symbol table of entries of size 0,
    # packed relocations that claim 2^62 entries, an object file.
    set(broken libcut_half.so libcut_64.so libcut_100.so libcut_one_byte.so libentsize0.so
               hdr_registration.o)
    if(zevcam_fixture_have_lld)
        list(APPEND broken libpacked_huge.so)
    endif()
    foreach(file IN LISTS broken)
        string(REGEX REPLACE "^lib|\\.(so|o)$" "" name "${file}")
        zevcam_tool_case(plugins_check_${arch}_refuses_${name} EXIT 3
            ARGS plugins check ${against} ${fixtures}/${arch}/${file})
    endforeach()
endforeach()

# Plug-ins built the device way (libc++): right against a libzevcam.so built the same way, their
# own getName found by its libc++ name, and against this build's (libstdc++) libzevcam.so every
# std:: type in their references names another library.
if(zevcam_fixture_have_device)
    set(device ${fixtures}/device-${zevcam_fixture_device_arch})
    set(against --against ${zevcam_fixture_device_framework})
    set(device_arch PLACEHOLDERS device_arch ${zevcam_fixture_device_arch})
    zevcam_tool_case(plugins_check_device_correct EXIT 0 ${device_arch}
        ARGS plugins check ${against} ${device}/libcorrect.so)
    zevcam_tool_case(plugins_check_device_getname EXIT 1 ${device_arch}
        ARGS plugins check ${against} ${device}/libgetname.so)
    if(NOT ZEVCAM_DEVICE_BUILD AND zevcam_fixture_device_arch STREQUAL zevcam_fixture_native_arch)
        zevcam_tool_case(plugins_check_device_against_libstdcxx EXIT 1 ${device_arch}
            ARGS plugins check ${device}/libcorrect.so)
    endif()
endif()

# The plug-in built as plug-in authors are told to build one.
zevcam_tool_case(plugins_check_correct_plugin EXIT 0
    ARGS plugins check $<TARGET_FILE:zevcam_check_correct_plugin>)

# One command, several libraries: each reported; any finding makes it exit 1.
if(zevcam_fixture_have_${zevcam_fixture_native_arch})
    set(native ${fixtures}/${zevcam_fixture_native_arch})
    set(native_arch PLACEHOLDERS native_arch ${zevcam_fixture_native_arch})
    zevcam_tool_case(plugins_check_several EXIT 1 ${native_arch}
        ARGS plugins check ${native}/libcorrect.so ${native}/libgnu_unique.so ${native}/libgetname.so)
    zevcam_tool_case(plugins_check_json EXIT 1
        STDOUT "{\n  \"against\": {\n    \"path\": \"[^\"]+\",\n    \"soname\": \"libzevcam\\.so\",\n    \"target\": \"ELF64 [^\"]+\"\n  },\n  \"libraries\": \\[\n    {\n      \"path\": \"[^\"]+/libhidden\\.so\",\n      \"target\": \"ELF64 [^\"]+\",\n      \"findings\": \\[\n        {\n          \"kind\": \"private-copy\",\n          \"symbol\": \"_ZN6zevcam14PluginRegistryINS_3HdrEE17sProviderRegistryE\",\n          \"demangled\": \"zevcam::PluginRegistry<zevcam::Hdr>::sProviderRegistry\",\n          \"what\": \"[^\"]+\",\n          \"why\": \"[^\"]+\",\n          \"fix\": \"[^\"]+\"\n        }\n      \\],\n      \"warnings\": \\[\\],\n      \"notes\": \\[\\]\n    }\n  \\]\n}\n"
        ARGS plugins check --json ${native}/libhidden.so)
    zevcam_tool_case(plugins_check_json_warnings EXIT 0
        STDOUT [[.*"findings": \[\],\n      "warnings": \[\n        {\n          "kind": "stripped",\n          "symbol": null,\n          "demangled": null,\n          "text": "no \.symtab \(stripped\): [^"]+"\n        }\n      \],\n.*]]
        ARGS plugins check --json ${native}/libhidden_stripped.so)
    # Unreadable files are a failure (3) whatever else was found, and the rest is still checked.
    zevcam_tool_case(plugins_check_missing_library EXIT 3 ${native_arch}
        ARGS plugins check missing.so ${native}/libcorrect.so)
    zevcam_tool_case(plugins_check_missing_against EXIT 3
        ARGS plugins check --against missing.so ${native}/libcorrect.so)
    # A FIFO is refused before anything opens it (opening one for reading would wait for a
    # writer for ever), as a library and as --against.
    zevcam_tool_case(plugins_check_fifo EXIT 3 ${native_arch}
        ARGS plugins check ${fixtures}/fifo.so ${native}/libcorrect.so)
    zevcam_tool_case(plugins_check_fifo_against EXIT 3
        ARGS plugins check --against ${fixtures}/fifo.so ${native}/libcorrect.so)
    zevcam_tool_case(plugins_check_device EXIT 3 ARGS plugins check /dev/zero)
endif()
zevcam_tool_case(plugins_check_not_elf EXIT 3 SETUP --text notes.txt "not a library"
    ARGS plugins check notes.txt)

# Built for another target than the libzevcam.so it is checked against: one finding that names
# both.
if(zevcam_fixture_have_x86_64 AND zevcam_fixture_have_aarch64)
    foreach(pair "x86_64;aarch64" "aarch64;x86_64")
        list(GET pair 0 arch)
        list(GET pair 1 other)
        set(framework ${zevcam_fixture_framework_${other}})
        if(other STREQUAL zevcam_fixture_native_arch)
            set(framework $<TARGET_FILE:zevcam>)
        endif()
        zevcam_tool_case(plugins_check_${arch}_against_${other} EXIT 1
            PLACEHOLDERS against ${framework}
            ARGS plugins check --against ${framework} ${fixtures}/${arch}/libcorrect.so)
    endforeach()
endif()
if(zevcam_fixture_have_elf32 AND zevcam_fixture_have_x86_64)
    set(framework ${zevcam_fixture_framework_x86_64})
    if(zevcam_fixture_native_arch STREQUAL "x86_64")
        set(framework $<TARGET_FILE:zevcam>)
    endif()
    zevcam_tool_case(plugins_check_elf32 EXIT 1 PLACEHOLDERS against ${framework}
        ARGS plugins check --against ${framework} ${fixtures}/elf32/libelf32.so)
endif()

zevcam_tool_case(plugins_check_no_library EXIT 2 ARGS plugins check)
zevcam_tool_case(plugins_check_empty_library EXIT 2 ARGS plugins check "")
zevcam_tool_case(plugins_check_empty_against EXIT 2 ARGS plugins check --against "" lib.so)

# Ordinary mistakes, built the way authors make them: the framework's own object linked in from an
# archive (hidden by --exclude-libs) is one finding, framework-linked-in, not one per copy of its
# data; a registration object an archive kept out of the link leaves a library that references no
# zevcam symbol at all, and the warning says how to keep it in.
zevcam_tool_case(plugins_check_framework_linked_in EXIT 1
    ARGS plugins check $<TARGET_FILE:zevcam_mistake_framework_linked_in>)
zevcam_tool_case(plugins_check_registration_dropped EXIT 0
    ARGS plugins check $<TARGET_FILE:zevcam_mistake_registration_dropped>)
# Findings of one kind are one: the older header's copies, linked with a version script that
# localises them, name their first symbols, and -v names them all.
if(zevcam_fixture_have_${zevcam_fixture_native_arch})
    zevcam_tool_case(plugins_check_grouped_verbose EXIT 1
        PLACEHOLDERS native_arch ${zevcam_fixture_native_arch}
        ARGS -v plugins check ${fixtures}/${zevcam_fixture_native_arch}/libown_family.so)
endif()
