set(families "Fb, Portrait, Ldc, Filter, Mfnr, Hdr, Sn, Eis, Panorama, Classify, Dd, Sat")
zevcam_tool_case(plugins_find_empty_family EXIT 2
    STDERR "zevcam plugins find: FAMILY: '' is not one of ${families} \\(case-sensitive\\)\n.*"
    ARGS plugins find "" 4)
zevcam_tool_case(plugins_find_family_case EXIT 2
    STDERR "zevcam plugins find: FAMILY: 'hdr' is not one of ${families} \\(case-sensitive\\)\n.*"
    ARGS plugins find hdr 4)
zevcam_tool_case(plugins_find_extra_argument EXIT 2
    STDERR [[zevcam plugins find: The following argument was not expected: 5\n.*]]
    ARGS plugins find Hdr 4 5)
zevcam_tool_case(plugins_find_nothing_loaded EXIT 1
    STDOUT [[Hdr: provider for id 4 \(0x4\) not found: the registry is empty\n]]
    STDERR [[E/Zevcam/Algo_Plugin: \[findProvider\] not found algorithm at Hdr 4\n]]
    ARGS plugins find Hdr 4)
# Ids are unsigned 64-bit: decimal or 0x hex, nothing else.
set(bad_ids overflow 18446744073709551616  hex_overflow 0x10000000000000000  negative -1
            plus +16  leading_blank " 16"  trailing_blank "16 "  exponent 1e3  bare_prefix 0x
            hex_sign 0x-1  binary 0b10  empty "")
list(LENGTH bad_ids count)
math(EXPR last "${count} - 1")
foreach(i RANGE 0 ${last} 2)
    math(EXPR j "${i} + 1")
    list(GET bad_ids ${i} name)
    list(GET bad_ids ${j} bad_id)
    string(REGEX REPLACE "([][+.*?()^$|])" "\\\\\\1" bad_id_pattern "${bad_id}")
    zevcam_tool_case(plugins_find_refuses_${name} EXIT 2
        STDERR "zevcam plugins find: ID: '${bad_id_pattern}' is no unsigned 64-bit number \\(decimal, or 0x and hex\\)\n.*"
        ARGS plugins find Hdr "${bad_id}")
endforeach()

if(TARGET zevcam_test_hdr_plugin)
    set(hdr_plugin $<TARGET_FILE:zevcam_test_hdr_plugin>)
    set(answered [[entry #0 \(id 0x10, \(anonymous namespace\)::makeProvider\(\) in libzevcam_test_hdr_plugin\.so\) answered and its factory created the provider]])
    # The plug-in registers id 0x10; a request matches when it shares a bit.
    foreach(row "16;16;0x10" "0x10;16;0x10" "0X10;16;0x10" "016;16;0x10"
                "18446744073709551615;18446744073709551615;0xffffffffffffffff"
                "0xFFFFFFFFFFFFFFFF;18446744073709551615;0xffffffffffffffff"
                "0x00000000000000000010;16;0x10")
        list(GET row 0 given)
        list(GET row 1 decimal)
        list(GET row 2 hex)
        string(MAKE_C_IDENTIFIER "id_${given}" name)
        zevcam_tool_case(plugins_find_${name} EXIT 0
            STDOUT "Hdr: provider for id ${decimal} \\(${hex}\\) found: ${answered}\n"
            ARGS plugins find Hdr ${given} --load ${hdr_plugin})
    endforeach()
    zevcam_tool_case(plugins_find_high_bit EXIT 1
        STDOUT [[Hdr: provider for id 9223372036854775808 \(0x8000000000000000\) not found: no entry matches\n]]
        STDERR [[E/Zevcam/Algo_Plugin: \[findProvider\] not found algorithm at Hdr 9223372036854775808\n]]
        ARGS plugins find Hdr 9223372036854775808 --load ${hdr_plugin})
    zevcam_tool_case(plugins_find_hex_not_found EXIT 1
        STDOUT [[Hdr: provider for id 64 \(0x40\) not found: no entry matches\n]] STDERR [[E/.*]]
        ARGS plugins find Hdr 0x40 --load ${hdr_plugin})
    zevcam_tool_case(plugins_find_json EXIT 0
        STDOUT [[{\n  "family": "Hdr",\n  "id": "0x10",\n  "found": true,\n  "entry": {\n    "position": 0,\n    "id": "0x10",\n    "library": "[^"]*/libzevcam_test_hdr_plugin\.so",\n    "factory": "\(anonymous namespace\)::makeProvider\(\)",\n    "factory_source": "symtab",\n    "factory_offset": "0x[0-9a-f]+"\n  },\n  "provider_created": true,\n  "also_matching": \[\]\n}\n]]
        ARGS plugins find Hdr 0x10 --load ${hdr_plugin} --json)
    # Quiet by default: the framework's INFO and DEBUG lines only with -v, and the debug switch
    # (set with --prop, before or after the command) turns its DEBUG lines off.
    zevcam_tool_case(plugins_find_verbose EXIT 0 STDOUT [[.* found: [^\n]*\n]]
        STDERR [[D/Zevcam/Algo_Plugin: \[getInstance\] Hdr: uniqueKey:0\n.*I/Zevcam/Algo_Plugin: .*D/Zevcam/Algo_Plugin: \[findProvider\] Hdr, id: 16, .*]]
        ARGS -v plugins find Hdr 16 --load ${hdr_plugin})
    zevcam_tool_case(plugins_find_debug_switch_off EXIT 0 STDOUT [[.* found: [^\n]*\n]]
        STDERR [[(I/[^\n]*\n)+]]
        ARGS plugins find Hdr 16 --load ${hdr_plugin} -v
             --prop vendor.debug.camera.zev.plugin.debug.level=0)
endif()

# The entry that answers is the first that matches, whatever comes after it: an id-0 entry first
# answers every request, ids sharing bits lose to earlier ones, and a duplicate never answers.
# The entries that also match but lost are named.
set(zero_first $<TARGET_FILE:zevcam_shadow_id_zero_first>)
set(overlapping $<TARGET_FILE:zevcam_shadow_overlapping_bits>)
set(duplicate $<TARGET_FILE:zevcam_shadow_duplicate>)
set(anon [[\(anonymous namespace\)::]])
zevcam_tool_case(plugins_find_id_zero_first EXIT 0
    STDOUT "Hdr: provider for id 64 \\(0x40\\) found: entry #0 \\(id 0x0, ${anon}makeCatchAll\\(\\) in libzevcam_shadow_id_zero_first\\.so\\) answered and its factory created the provider\n  also matches, but comes later: #1 \\(id 0x40, ${anon}makeSpecific\\(\\) in libzevcam_shadow_id_zero_first\\.so\\)\n"
    ARGS plugins find Hdr 0x40 --load ${zero_first})
set(later "\n  also matches, but comes later: ")
foreach(row "0x4|#1 \\(id 0x6, ${anon}makeMiddle|${later}#2 \\(id 0x5, ${anon}makeCovered"
            "0x5|#0 \\(id 0x3, ${anon}makeLow|${later}#1 [^\n]*${later}#2 \\(id 0x5, ${anon}makeCovered"
            "0x2|#0 \\(id 0x3, ${anon}makeLow|${later}#1 \\(id 0x6, ${anon}makeMiddle")
    string(REPLACE "|" ";" fields "${row}")
    list(GET fields 0 id)
    list(GET fields 1 winner)
    list(GET fields 2 losers)
    zevcam_tool_case(plugins_find_overlapping_${id} EXIT 0
        STDOUT "Hdr: provider for id [0-9]+ \\(${id}\\) found: entry ${winner}\\(\\) in [^\n]*\\) answered and its factory created the provider${losers}\\(\\) in [^\n]*\\)\n"
        ARGS plugins find Hdr ${id} --load ${overlapping})
endforeach()
zevcam_tool_case(plugins_find_duplicate EXIT 0
    STDOUT "Hdr: provider for id 8 \\(0x8\\) found: entry #0 \\(id 0x8, ${anon}makeTwice\\(\\) [^\n]*\n  also matches, but comes later: #1 \\(id 0x8, ${anon}makeTwice\\(\\) [^\n]*\n"
    ARGS plugins find Hdr 8 --load ${duplicate})
# An entry that matches but whose factory returns nothing: the caller gets no provider (exit 1).
zevcam_tool_case(plugins_find_empty_factory EXIT 1
    STDOUT "Hdr: provider for id 1 \\(0x1\\) not found: entry #0 \\(id 0x1, ${anon}makeNothing\\(\\) in libzevcam_empty_factory\\.so\\) answered, but its factory returned none\n"
    ARGS plugins find Hdr 1 --load $<TARGET_FILE:zevcam_empty_factory>)
zevcam_tool_case(plugins_find_empty_factory_json EXIT 1
    STDOUT [[{\n  "family": "Hdr",\n  "id": "0x1",\n  "found": false,\n  "entry": {\n    "position": 0,\n.*  },\n  "provider_created": false,\n  "also_matching": \[\]\n}\n]]
    ARGS plugins find Hdr 1 --json --load $<TARGET_FILE:zevcam_empty_factory>)
zevcam_tool_case(plugins_find_no_match_json EXIT 1
    STDOUT [[{\n  "family": "Hdr",\n  "id": "0x1",\n  "found": false,\n  "entry": null,\n  "provider_created": false,\n  "also_matching": \[\]\n}\n]]
    STDERR [[E/Zevcam/Algo_Plugin: \[findProvider\] not found algorithm at Hdr 1\n]]
    ARGS plugins find Hdr 1 --json --load ${duplicate})
