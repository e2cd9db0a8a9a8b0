# plugins check: each fixture plug-in reported for exactly its fault, once, for both
# architectures from this host (the other architecture's against its own libzevcam.so); the
# correct ones report nothing. Exit 0 no findings, 1 findings, 2 usage, 3 a file that cannot be
# read.
set(fixtures ${zevcam_fixture_root})
set(registry [[zevcam::PluginRegistry<zevcam::Hdr>::sProviderRegistry]])
set(hdr_name [[std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> > const& zevcam::getName<zevcam::Hdr>\(\)]])
set(finding_text [[    [^\n]+\n    why: [^\n]+\n    fix: [^\n]+\n]])

function(zevcam_escape_regex out text)
    string(REGEX REPLACE "([][+.*?()^$|\\])" "\\\\\\1" escaped "${text}")
    set(${out} "${escaped}" PARENT_SCOPE)
endfunction()

foreach(arch x86_64 aarch64)
    if(NOT zevcam_fixture_have_${arch})
        continue()
    endif()
    set(against)
    if(NOT arch STREQUAL zevcam_fixture_native_arch)
        set(against --against ${zevcam_fixture_framework_${arch}})
    endif()
    set(rows
        "legacy|own-static-data: ${registry}"
        "gnu_unique|gnu-unique: ${registry}"
        "hidden|private-copy: ${registry}"
        "version_script|private-copy: ${registry}"
        "bsymbolic|self-bound: ${registry}"
        "dynamic_list|self-bound: ${registry}"
        "getname|getname-definition: ${hdr_name}"
        "not_needed|missing-needed: ${hdr_name}"
        [[unknown_member|not-exported: zevcam::PluginRegistry<zevcam::Hdr>::removeAll\(\)]])
    if(zevcam_fixture_have_lld)
        list(APPEND rows "packed|own-static-data: ${registry}")
    endif()
    foreach(row IN LISTS rows)
        string(FIND "${row}" "|" bar)
        string(SUBSTRING "${row}" 0 ${bar} fixture)
        math(EXPR start "${bar} + 1")
        string(SUBSTRING "${row}" ${start} -1 finding)
        set(library ${fixtures}/${arch}/lib${fixture}.so)
        zevcam_escape_regex(library_pattern "${library}")
        zevcam_tool_case(plugins_check_${arch}_${fixture} EXIT 1
            STDOUT "${library_pattern}: 1 finding\n  ${finding}\n${finding_text}"
            ARGS plugins check ${against} ${library})
    endforeach()
    set(correct ${fixtures}/${arch}/libcorrect.so)
    zevcam_escape_regex(correct_pattern "${correct}")
    zevcam_tool_case(plugins_check_${arch}_correct EXIT 0
        STDOUT "${correct_pattern}: no findings\n" ARGS plugins check ${against} ${correct})
endforeach()

# Plug-ins built the device way (libc++): right against a libzevcam.so built the same way, their
# own getName found by its libc++ name, and against this build's (libstdc++) libzevcam.so every
# std:: type in their references names another library.
if(zevcam_fixture_have_device)
    set(device ${fixtures}/device-${zevcam_fixture_device_arch})
    set(against --against ${zevcam_fixture_device_framework})
    set(libcxx_hdr_name [[std::__1::basic_string<char, std::__1::char_traits<char>, std::__1::allocator<char> > const& zevcam::getName<zevcam::Hdr>\(\)]])
    zevcam_tool_case(plugins_check_device_correct EXIT 0
        STDOUT [[[^\n]*/device-[^/]+/libcorrect\.so: no findings\n]]
        ARGS plugins check ${against} ${device}/libcorrect.so)
    zevcam_tool_case(plugins_check_device_getname EXIT 1
        STDOUT "[^\n]*/libgetname\\.so: 1 finding\n  getname-definition: ${libcxx_hdr_name}\n${finding_text}"
        ARGS plugins check ${against} ${device}/libgetname.so)
    if(NOT ZEVCAM_DEVICE_BUILD AND zevcam_fixture_device_arch STREQUAL zevcam_fixture_native_arch)
        zevcam_tool_case(plugins_check_device_against_libstdcxx EXIT 1
            STDOUT [[[^\n]*/libcorrect\.so: 1 finding\n  not-exported: zevcam::PluginRegistry<zevcam::Hdr>::addProvider\(std::__1::shared_ptr<.*]]
            ARGS plugins check ${device}/libcorrect.so)
    endif()
endif()

# The plug-in built as plug-in authors are told to build one.
zevcam_tool_case(plugins_check_correct_plugin EXIT 0
    STDOUT [[[^\n]*/libzevcam_check_correct_plugin\.so: no findings\n]]
    ARGS plugins check $<TARGET_FILE:zevcam_check_correct_plugin>)

# One command, several libraries: each reported; any finding makes it exit 1.
if(zevcam_fixture_have_${zevcam_fixture_native_arch})
    set(native ${fixtures}/${zevcam_fixture_native_arch})
    zevcam_tool_case(plugins_check_several EXIT 1
        STDOUT "[^\n]*/libcorrect\\.so: no findings\n[^\n]*/libgnu_unique\\.so: 1 finding\n  gnu-unique: .*[^\n]*/libgetname\\.so: 1 finding\n  getname-definition: .*"
        ARGS plugins check ${native}/libcorrect.so ${native}/libgnu_unique.so ${native}/libgetname.so)
    zevcam_tool_case(plugins_check_json EXIT 1
        STDOUT "{\n  \"against\": {\n    \"path\": \"[^\"]+\",\n    \"soname\": \"libzevcam\\.so\",\n    \"target\": \"ELF64 [^\"]+\"\n  },\n  \"libraries\": \\[\n    {\n      \"path\": \"[^\"]+/libhidden\\.so\",\n      \"target\": \"ELF64 [^\"]+\",\n      \"findings\": \\[\n        {\n          \"kind\": \"private-copy\",\n          \"symbol\": \"_ZN6zevcam14PluginRegistryINS_3HdrEE17sProviderRegistryE\",\n          \"demangled\": \"zevcam::PluginRegistry<zevcam::Hdr>::sProviderRegistry\",\n          \"what\": \"[^\"]+\",\n          \"why\": \"[^\"]+\",\n          \"fix\": \"[^\"]+\"\n        }\n      \\],\n      \"notes\": \\[\\]\n    }\n  \\]\n}\n"
        ARGS plugins check --json ${native}/libhidden.so)
    # Unreadable files are a failure (3) whatever else was found, and the rest is still checked.
    zevcam_tool_case(plugins_check_missing_library EXIT 3
        STDOUT "[^\n]*/libcorrect\\.so: no findings\n"
        STDERR [[zevcam: cannot read missing\.so: cannot open: No such file or directory\n]]
        ARGS plugins check missing.so ${native}/libcorrect.so)
    zevcam_tool_case(plugins_check_missing_against EXIT 3
        STDERR [[zevcam: cannot read missing\.so: cannot open: No such file or directory\n]]
        ARGS plugins check --against missing.so ${native}/libcorrect.so)
endif()
zevcam_tool_case(plugins_check_not_elf EXIT 3 SETUP --text notes.txt "not a library"
    STDERR [[zevcam: cannot read notes\.txt: not an ELF file\n]] ARGS plugins check notes.txt)

# Built for another target than the libzevcam.so it is checked against: one finding that names
# both.
if(zevcam_fixture_have_x86_64 AND zevcam_fixture_have_aarch64)
    foreach(pair "x86_64;aarch64;ELF64 x86-64;ELF64 AArch64" "aarch64;x86_64;ELF64 AArch64;ELF64 x86-64")
        list(GET pair 0 arch)
        list(GET pair 1 other)
        list(GET pair 2 arch_target)
        list(GET pair 3 other_target)
        set(framework ${zevcam_fixture_framework_${other}})
        if(other STREQUAL zevcam_fixture_native_arch)
            set(framework $<TARGET_FILE:zevcam>)
        endif()
        zevcam_tool_case(plugins_check_${arch}_against_${other} EXIT 1
            STDOUT "[^\n]*/libcorrect\\.so: 1 finding\n  target-mismatch\n    built for ${arch_target}, but [^\n]*/libzevcam\\.so is ${other_target}\n    why: [^\n]+\n    fix: [^\n]+\n"
            ARGS plugins check --against ${framework} ${fixtures}/${arch}/libcorrect.so)
    endforeach()
endif()
if(zevcam_fixture_have_elf32 AND zevcam_fixture_have_x86_64)
    set(framework ${zevcam_fixture_framework_x86_64})
    if(zevcam_fixture_native_arch STREQUAL "x86_64")
        set(framework $<TARGET_FILE:zevcam>)
    endif()
    zevcam_tool_case(plugins_check_elf32 EXIT 1
        STDOUT "[^\n]*/libelf32\\.so: 1 finding\n  target-mismatch\n    built for ELF32 i386, but [^\n]* is ELF64 x86-64\n    why: [^\n]+\n    fix: [^\n]+\n"
        ARGS plugins check --against ${framework} ${fixtures}/elf32/libelf32.so)
endif()

zevcam_tool_case(plugins_check_no_library EXIT 2
    STDERR [[zevcam plugins check: LIB is required\n.*]] ARGS plugins check)
zevcam_tool_case(plugins_check_empty_library EXIT 2
    STDERR [[zevcam plugins check: LIB: must not be empty\n.*]] ARGS plugins check "")
zevcam_tool_case(plugins_check_empty_against EXIT 2
    STDERR [[zevcam plugins check: --against: must not be empty\n.*]]
    ARGS plugins check --against "" lib.so)
