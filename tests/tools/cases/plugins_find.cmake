# plugins find: the family's shared instance asked as a caller in a camera process asks it (in the
# plug-in host), the entry that answered, the later ones that also match, and libraries whose
# registrations reach libzevcam.so only where it is global. What each row prints is in
# plugins_find/<row>.stdout and .stderr.
zevcam_tool_case(plugins_find_empty_family EXIT 2 ARGS plugins find "" 4)
zevcam_tool_case(plugins_find_family_case EXIT 2 ARGS plugins find hdr 4)
zevcam_tool_case(plugins_find_extra_argument EXIT 2 ARGS plugins find Hdr 4 5)
zevcam_tool_case(plugins_find_nothing_loaded EXIT 1 ARGS plugins find Hdr 4)
# No library loaded: the error alone, no answer from the bare registries.
zevcam_tool_case(plugins_find_missing_library EXIT 3 ARGS plugins find Hdr 4 --load missing.so)
zevcam_tool_case(plugins_find_zero_timeout EXIT 2 ARGS plugins find Hdr 4 --timeout 0)
# Ids are unsigned 64-bit: decimal or 0x hex, nothing else.
set(bad_ids overflow 18446744073709551616  hex_overflow 0x10000000000000000  negative -1
            plus +16  leading_blank " 16"  trailing_blank "16 "  exponent 1e3  bare_prefix 0x
            hex_sign 0x-1  binary 0b10  empty "")
while(bad_ids)
    list(POP_FRONT bad_ids name bad_id)
    zevcam_tool_case(plugins_find_refuses_${name} EXIT 2 ARGS plugins find Hdr "${bad_id}")
endwhile()

if(TARGET zevcam_test_hdr_plugin)
    set(hdr_plugin $<TARGET_FILE:zevcam_test_hdr_plugin>)
    # The plug-in registers id 0x10; a request matches when it shares a bit.
    foreach(given 16 0x10 0X10 016 18446744073709551615 0xFFFFFFFFFFFFFFFF
                  0x00000000000000000010)
        string(MAKE_C_IDENTIFIER "id_${given}" name)
        zevcam_tool_case(plugins_find_${name} EXIT 0 ARGS plugins find Hdr ${given} --load ${hdr_plugin})
    endforeach()
    zevcam_tool_case(plugins_find_high_bit EXIT 1
        ARGS plugins find Hdr 9223372036854775808 --load ${hdr_plugin})
    zevcam_tool_case(plugins_find_hex_not_found EXIT 1 ARGS plugins find Hdr 0x40 --load ${hdr_plugin})
    zevcam_tool_case(plugins_find_json EXIT 0
        STDOUT [[{\n  "family": "Hdr",\n  "id": "0x10",\n  "loading": "camera",\n  "found": true,\n  "entry": {\n    "position": 0,\n    "id": "0x10",\n    "library": "[^"]*/libzevcam_test_hdr_plugin\.so",\n    "factory": "\(anonymous namespace\)::makeProvider\(\)",\n    "factory_source": "symtab",\n    "factory_offset": "0x[0-9a-f]+"\n  },\n  "provider_created": true,\n  "also_matching": \[\],\n  "disagreements": \[\]\n}\n]]
        ARGS plugins find Hdr 0x10 --load ${hdr_plugin} --json)
    # Quiet by default: the framework's INFO and DEBUG lines only with -v, and the debug switch
    # (set with --prop, before or after the command) turns its DEBUG lines off: the plug-in host
    # sees the tool's properties.
    zevcam_tool_case(plugins_find_verbose EXIT 0 STDOUT [[.* found: [^\n]*\n]]
        STDERR [[D/Zevcam/Algo_Plugin: \[getInstance\] Hdr: uniqueKey:0\n.*I/Zevcam/Algo_Plugin: .*D/Zevcam/Algo_Plugin: \[findProvider\] Hdr, id: 16, .*]]
        ARGS -v plugins find Hdr 16 --load ${hdr_plugin})
    zevcam_tool_case(plugins_find_debug_switch_off EXIT 0 STDOUT [[.* found: [^\n]*\n]]
        STDERR [[zevcam: 1 property set by --prop\n(I/[^\n]*\n)+]]
        ARGS plugins find Hdr 16 --load ${hdr_plugin} -v
             --prop vendor.debug.camera.zev.plugin.debug.level=0)
endif()

# The entry that answers is the first that matches, whatever comes after it: an id-0 entry first
# answers every request, ids sharing bits lose to earlier ones, and a duplicate never answers.
# The entries that also match but lost are named.
set(fixtures ${zevcam_fixture_root})
set(zero_first $<TARGET_FILE:zevcam_shadow_id_zero_first>)
set(overlapping $<TARGET_FILE:zevcam_shadow_overlapping_bits>)
set(duplicate $<TARGET_FILE:zevcam_shadow_duplicate>)
zevcam_tool_case(plugins_find_id_zero_first EXIT 0 ARGS plugins find Hdr 0x40 --load ${zero_first})
foreach(id 0x4 0x5 0x2)
    zevcam_tool_case(plugins_find_overlapping_${id} EXIT 0
        ARGS plugins find Hdr ${id} --load ${overlapping})
endforeach()
zevcam_tool_case(plugins_find_duplicate EXIT 0 ARGS plugins find Hdr 8 --load ${duplicate})
# An entry that matches but whose factory returns nothing: the caller gets no provider (exit 1).
zevcam_tool_case(plugins_find_empty_factory EXIT 1
    ARGS plugins find Hdr 1 --load $<TARGET_FILE:zevcam_empty_factory>)
zevcam_tool_case(plugins_find_empty_factory_json EXIT 1
    STDOUT [[{\n  "family": "Hdr",\n  "id": "0x1",\n  "loading": "camera",\n  "found": false,\n  "entry": {\n    "position": 0,\n.*  },\n  "provider_created": false,\n  "also_matching": \[\],\n  "disagreements": \[\]\n}\n]]
    ARGS plugins find Hdr 1 --json --load $<TARGET_FILE:zevcam_empty_factory>)
zevcam_tool_case(plugins_find_no_match_json EXIT 1
    ARGS plugins find Hdr 1 --json --load ${duplicate})
# --load-dir, as for list: every *.so of the folder in name order, after the --load ones.
zevcam_tool_case(plugins_find_folder EXIT 0
    SETUP --mkdir plugins --copy ${zero_first} plugins/b.so --copy ${duplicate} plugins/a.so
          --text plugins/readme.txt "not a library"
    ARGS plugins find Hdr 8 --load-dir plugins)
zevcam_tool_case(plugins_find_missing_folder EXIT 3 ARGS plugins find Hdr 8 --load-dir missing)

# A plug-in whose initialiser crashes is reported and the others still answer (exit 3); the
# tool itself survives it.
zevcam_tool_case(plugins_find_crashing_initialiser EXIT 3
    ARGS plugins find Hdr 8 --load $<TARGET_FILE:zevcam_initialiser_crash> --load ${duplicate})

# Plug-ins built against the older header, which defines copies of the framework's data: as a
# camera process loads them their registrations stay in their copies, so nothing is found there
# (exit 1), and the tool says they work only where libzevcam.so is global. With --global they are
# found, and the tool says the same of them. Crashes (a packed library glibc cannot relocate) are
# reported as such.
if(zevcam_fixture_have_${zevcam_fixture_native_arch})
    set(native ${fixtures}/${zevcam_fixture_native_arch})
    foreach(fixture IN LISTS zevcam_fixture_unshared)
        set(status_camera 1)
        set(status_global 1)
        if(fixture MATCHES "^(legacy|gnu_unique|version_script_object|clang_legacy)$")
            set(status_global 0)
        elseif(fixture STREQUAL "packed")
            set(status_camera 3)
            set(status_global 3)
        endif()
        zevcam_tool_case(plugins_find_older_${fixture} EXIT ${status_camera}
            PLACEHOLDERS native_arch ${zevcam_fixture_native_arch}
            ARGS plugins find Hdr 4 --load ${native}/lib${fixture}.so)
        zevcam_tool_case(plugins_find_older_${fixture}_global EXIT ${status_global}
            PLACEHOLDERS native_arch ${zevcam_fixture_native_arch}
            ARGS plugins find Hdr 4 --global --load ${native}/lib${fixture}.so)
    endforeach()
endif()
