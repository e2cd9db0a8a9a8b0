# plugins list: the entries of each family that has any, where each came from (library and
# factory), what the matching rule makes of it, and what each loaded library added; a library
# whose registrations went to a copy of the registry of its own is named as such, and so is one
# whose registrations reach libzevcam.so only where it is global. What each row prints is in
# plugins_list/<row>.stdout and .stderr.
zevcam_tool_case(plugins_list_empty EXIT 0 ARGS plugins list)
zevcam_tool_case(plugins_list_empty_family EXIT 0 ARGS plugins list --family Sat)
zevcam_tool_case(plugins_list_empty_library EXIT 2 ARGS plugins list --load "")
zevcam_tool_case(plugins_list_missing_library EXIT 3 ARGS plugins list --load missing.so)
zevcam_tool_case(plugins_list_missing_folder EXIT 3 ARGS plugins list --load-dir missing)
zevcam_tool_case(plugins_list_unknown_family EXIT 2 ARGS plugins list --family hdr)
zevcam_tool_case(plugins_list_old_option EXIT 2 ARGS plugins list --find Hdr 1)

set(fixtures ${zevcam_fixture_root})
set(zero_first $<TARGET_FILE:zevcam_shadow_id_zero_first>)
set(overlapping $<TARGET_FILE:zevcam_shadow_overlapping_bits>)
set(duplicate $<TARGET_FILE:zevcam_shadow_duplicate>)

if(TARGET zevcam_test_hdr_plugin)
    set(hdr_plugin $<TARGET_FILE:zevcam_test_hdr_plugin>)
    # A plug-in loaded as a camera process loads it registers from its static initialiser into
    # the library's registry.
    zevcam_tool_case(plugins_list_loaded EXIT 0 ARGS plugins list --load ${hdr_plugin})
    zevcam_tool_case(plugins_list_loaded_global EXIT 0 ARGS plugins list --global --load ${hdr_plugin})
    # --load is repeatable; loading a library twice registers once.
    zevcam_tool_case(plugins_list_loaded_twice EXIT 0
        ARGS plugins list --load ${hdr_plugin} --load ${hdr_plugin})
    zevcam_tool_case(plugins_list_json EXIT 0
        STDOUT [[{\n  "loading": "camera",\n  "families": \[\n    {\n      "family": "Hdr",\n      "entries": \[\n        {\n          "position": 0,\n          "id": "0x10",\n          "library": "[^"]*/libzevcam_test_hdr_plugin\.so",\n          "factory": "\(anonymous namespace\)::makeProvider\(\)",\n          "factory_source": "symtab",\n          "factory_offset": "0x[0-9a-f]+",\n          "status": "chosen",\n          "never_chosen": false,\n          "earlier": null,\n          "covering": \[\],\n          "shared_bits": "0x0",\n          "earlier_bits": "0x0",\n          "explanation": "chosen for every request with a bit of 0x10"\n        }\n      \],\n      "summary": {\n        "entries": 1,\n        "never_chosen": 0\n      }\n    }\n  \],\n  "libraries": \[\n    {\n      "path": "[^"]*/libzevcam_test_hdr_plugin\.so",\n      "realpath": "/[^"]*/libzevcam_test_hdr_plugin\.so",\n      "error": null,\n      "same_as": null,\n      "added": \[\n        {\n          "family": "Hdr",\n          "positions": \[\n            0\n          \]\n        }\n      \],\n      "late": \[\],\n      "private_registries": \[\]\n    }\n  \],\n  "disagreements": \[\]\n}\n]]
        ARGS plugins list --load ${hdr_plugin} --json)
    zevcam_tool_case(plugins_list_other_family EXIT 0
        ARGS plugins list --load ${hdr_plugin} --family Fb)
endif()

# Each shadowing case, the way the list explains it.
zevcam_tool_case(plugins_list_id_zero_first EXIT 0 ARGS plugins list --load ${zero_first})
zevcam_tool_case(plugins_list_overlapping_bits EXIT 0 ARGS plugins list --load ${overlapping})
zevcam_tool_case(plugins_list_duplicate EXIT 0 ARGS plugins list --load ${duplicate})
# Entries of several libraries are judged together, in load order: an id-0 entry of a later
# library still answers what the earlier ones do not.
zevcam_tool_case(plugins_list_two_libraries EXIT 0
    ARGS plugins list --load ${duplicate} --load ${zero_first})
# --load-dir takes every *.so of the folder in name order, after the --load ones.
zevcam_tool_case(plugins_list_folder EXIT 0
    SETUP --mkdir plugins --copy ${zero_first} plugins/b.so --copy ${duplicate} plugins/a.so
          --text plugins/readme.txt "not a library"
    ARGS plugins list --load-dir plugins)

# A plug-in whose initialiser crashes, aborts, hangs or exits is named with what happened, and the
# libraries before and after it are still listed (exit 3); the tool itself never dies of one.
foreach(fault crash abort exit hang)
    zevcam_tool_case(plugins_list_initialiser_${fault} EXIT 3
        ARGS plugins list --timeout 1 --load ${duplicate}
             --load $<TARGET_FILE:zevcam_initialiser_${fault}> --load ${zero_first})
endforeach()
# One that writes to the report pipe gets no more time for lines that are no report, and a line
# longer than any report stops it at once.
foreach(fault line_breaks long_line)
    zevcam_tool_case(plugins_list_initialiser_${fault} EXIT 3
        ARGS plugins list --timeout 1 --load ${duplicate}
             --load $<TARGET_FILE:zevcam_initialiser_${fault}> --load ${zero_first})
endforeach()
# One that writes to descriptor 3 does not reach the report pipe: its library is listed.
zevcam_tool_case(plugins_list_initialiser_guessed_descriptor EXIT 0
    ARGS plugins list --load $<TARGET_FILE:zevcam_initialiser_guessed_descriptor>)
# A FIFO is refused before it is loaded (dlopen() would wait for a writer for ever).
zevcam_tool_case(plugins_list_fifo EXIT 3
    ARGS plugins list --load ${fixtures}/fifo.so --load ${duplicate})
# When no library loads, nothing is listed: the bare registries would answer another question.
zevcam_tool_case(plugins_list_fifo_alone EXIT 3 ARGS plugins list --load ${fixtures}/fifo.so)

# Libraries whose registrations do not reach libzevcam.so: each says where they went, as a camera
# process loads it and with --global. Those built against the older header reach it only where
# libzevcam.so is global, and the list says so in both; the others reach it in neither.
if(zevcam_fixture_have_${zevcam_fixture_native_arch})
    set(native ${fixtures}/${zevcam_fixture_native_arch})
    set(native_arch PLACEHOLDERS native_arch ${zevcam_fixture_native_arch})
    foreach(fixture IN LISTS zevcam_fixture_unshared ITEMS getname)
        set(status 1)
        if(fixture STREQUAL "packed")
            set(status 3)
        endif()
        zevcam_tool_case(plugins_list_older_${fixture} EXIT ${status} ${native_arch}
            ARGS plugins list --load ${native}/lib${fixture}.so)
        zevcam_tool_case(plugins_list_older_${fixture}_global EXIT ${status} ${native_arch}
            ARGS plugins list --global --load ${native}/lib${fixture}.so)
    endforeach()
    zevcam_tool_case(plugins_list_private_json EXIT 1
        STDOUT [[.*  "libraries": \[\n    {\n      "path": "[^"]*/libbsymbolic\.so",\n      "realpath": "/[^"]*/libbsymbolic\.so",\n      "error": null,\n      "same_as": null,\n      "added": \[\],\n      "late": \[\],\n      "private_registries": \[\n        {\n          "family": "Hdr",\n          "symbol": "zevcam::PluginRegistry<zevcam::Hdr>::sProviderRegistry",\n          "exported": true,\n          "entries": \[\n            {\n              "id": "0x4",\n              "library": "[^"]*/libbsymbolic\.so",\n              "factory": "\(anonymous namespace\)::makeProvider\(\)",\n              "factory_source": "symtab",\n              "factory_offset": "0x[0-9a-f]+"\n            }\n          \]\n        }\n      \]\n    }\n  \],\n  "disagreements": \[\]\n}\n]]
        ARGS plugins list --load ${native}/libbsymbolic.so --json)
    zevcam_tool_case(plugins_list_disagreement_json EXIT 1
        STDOUT [[.*  "disagreements": \[\n    {\n      "path": "[^"]*/liblegacy\.so",\n      "camera_added": 0,\n      "global_added": 1\n    }\n  \]\n}\n]]
        ARGS plugins list --load ${native}/liblegacy.so --json)
endif()

# Ordinary mistakes, as list sees them (exit 1: the library is not sound): the framework linked
# in registers into its own copy; a library whose registration object was dropped says so and how
# to keep it.
zevcam_tool_case(plugins_list_framework_linked_in EXIT 1
    ARGS plugins list --load $<TARGET_FILE:zevcam_mistake_framework_linked_in>)
zevcam_tool_case(plugins_list_registration_dropped EXIT 1
    ARGS plugins list --load $<TARGET_FILE:zevcam_mistake_registration_dropped>)
# A library that cannot be loaded for an undefined symbol: the symbol demangled, and where to look.
if(zevcam_fixture_have_${zevcam_fixture_native_arch})
    zevcam_tool_case(plugins_list_undefined_symbol EXIT 3
        PLACEHOLDERS native_arch ${zevcam_fixture_native_arch}
        ARGS plugins list --load ${fixtures}/${zevcam_fixture_native_arch}/libunknown_function.so)
endif()
# The same file reached twice (a link in --load-dir) is loaded once, and said to be the same.
if(TARGET zevcam_test_hdr_plugin)
    zevcam_tool_case(plugins_list_same_file EXIT 0
        SETUP --mkdir plugins --copy $<TARGET_FILE:zevcam_test_hdr_plugin> plugins/a.so
              --symlink a.so plugins/b.so
        ARGS plugins list --load-dir plugins)
    # --strict counts an entry that is never chosen; --all-families lists the twelve in --json.
    zevcam_tool_case(plugins_list_strict EXIT 1
        ARGS plugins list --strict --load $<TARGET_FILE:zevcam_shadow_duplicate>)
    zevcam_tool_case(plugins_list_all_families_json EXIT 0
        STDOUT [[{\n  "loading": "camera",\n  "families": \[\n    {\n      "family": "Fb",\n      "entries": \[\],\n.*      "family": "Sat",\n.*]]
        ARGS plugins list --all-families --json --load $<TARGET_FILE:zevcam_test_hdr_plugin>)
endif()
