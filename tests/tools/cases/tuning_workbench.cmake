# The tuning workbench: explain, sweep, lint and diff of tuning files, on the example tuning file
# and on the fixtures under data/ (copied into each case's folder, so that origins print as
# "tuning.ini:13").
set(wb_data ${CMAKE_CURRENT_SOURCE_DIR}/data)
set(wb_example --copy ${examples}/tuning.ini tuning.ini)
set(wb_lint_errors --copy ${wb_data}/lint_errors.ini lint_errors.ini)
set(wb_lint_warnings --copy ${wb_data}/lint_warnings.ini lint_warnings.ini)
set(wb_diff --copy ${wb_data}/diff_a.ini diff_a.ini --copy ${wb_data}/diff_b.ini diff_b.ini)

foreach(command explain sweep lint diff)
    zevcam_tool_case(help_tuning_${command} EXIT 0
        STDOUT ".*Usage: zevcam tuning ${command} .*Global options, before or after the command.*--props-from FILE.*Exit status:.*"
        ARGS tuning ${command} --help)
endforeach()

# Every run of values with the step it chooses (above the last threshold no step qualifies and
# the base section applies); one value; a key present but not of the type read, and a key absent.
zevcam_tool_case(tuning_explain_every_step EXIT 0
    STDOUT [[iso \.\.100: step 100 \(nr_iso100\)\n  strength = 2     nr\.strength at tuning\.ini:3 \(base\)\n  radius   = 1\.5   nr\.radius at tuning\.ini:4 \(base\)\n  mode     = soft  nr\.mode at tuning\.ini:5 \(base\)\n\niso 101\.\.400: step 400 \(nr_iso400\)\n  strength = 5     nr_iso400\.strength at tuning\.ini:13 \(step\)\n  radius   = 1\.5   nr\.radius at tuning\.ini:4 \(base\)\n  mode     = soft  nr\.mode at tuning\.ini:5 \(base\)\n\niso 401\.\.1600: step 1600 \(nr_iso1600\)\n  strength = 9       nr_iso1600\.strength at tuning\.ini:17 \(step\)\n  radius   = 3       nr_iso1600\.radius at tuning\.ini:18 \(step\)\n  mode     = strong  nr_iso1600\.mode at tuning\.ini:19 \(step\)\n\niso 1601\.\.: step 0 \(none\)\n  strength = 2     nr\.strength at tuning\.ini:3 \(base\)\n  radius   = 1\.5   nr\.radius at tuning\.ini:4 \(base\)\n  mode     = soft  nr\.mode at tuning\.ini:5 \(base\)\n]]
    SETUP ${wb_example}
    ARGS tuning explain tuning.ini --steps-from nr.steps --int strength --float radius)
zevcam_tool_case(tuning_explain_iso_down EXIT 0
    STDOUT [[iso 800 \(400\.\.1599\): step 400 \(nr_iso400\)\n  strength = 5    nr_iso400\.strength at tuning\.ini:13 \(step\)\n  radius   = 1\.5  nr\.radius at tuning\.ini:4 \(base\)\n]]
    SETUP ${wb_example}
    ARGS tuning explain tuning.ini strength radius --steps-from nr.steps --iso 800 --down --int strength --float radius)
zevcam_tool_case(tuning_explain_not_read EXIT 0
    STDOUT [[iso 100 \(\.\.100\): step 100 \(nr_iso100\)\n  mode   = 0   default \(absent\)\n    note: nr\.mode = "soft" is not a 32-bit integer: not read\n  absent = ""  default \(absent\)\n]]
    STDERR [[W/zevcfg_ini: \[getInt32\] nr\.mode holds "soft", not a 32-bit integer: returning the default\n]]
    SETUP ${wb_example}
    ARGS tuning explain tuning.ini mode absent --steps-from nr.steps --iso 100 --int mode)
zevcam_tool_case(tuning_explain_json EXIT 0
    STDOUT [[\{\n  "file": "tuning\.ini",\n  "section": "nr",\n  "steps": \[\n    \{\n      "step": 100,\n      "section": "nr_iso100"\n    \},\n    \{\n      "step": 400,\n      "section": "nr_iso400"\n    \},\n    \{\n      "step": 1600,\n      "section": "nr_iso1600"\n    \}\n  \],\n  "down": true,\n  "value": 800,\n  "runs": \[\n    \{\n      "low": 400,\n      "high": 1599,\n      "step": 400,\n      "step_section": "nr_iso400",\n      "parameters": \[\n        \{\n          "parameter": "strength",\n          "type": "int",\n          "value": 5,\n          "from": "step",\n          "key": "nr_iso400\.strength",\n          "origin": \{\n            "file": "tuning\.ini",\n            "line": 13\n          \},\n          "notes": \[\]\n        \},\n        \{\n          "parameter": "absent",\n          "type": "str",\n          "value": "",\n          "from": "default",\n          "key": null,\n          "origin": null,\n          "notes": \[\]\n        \}\n      \]\n    \}\n  \]\n\}\n]]
    SETUP ${wb_example}
    ARGS tuning explain tuning.ini strength absent --steps-from nr.steps --iso 800 --down --int strength --json)
# Refused before the file is read (2), or when the file lacks the list asked for (3).
zevcam_tool_case(tuning_explain_steps_without_section EXIT 2
    STDERR [[zevcam tuning explain: --section: --steps needs --section: the base section\nRun 'zevcam tuning explain --help' for what it takes\.\n]]
    ARGS tuning explain tuning.ini --steps nr_iso100)
zevcam_tool_case(tuning_explain_int_and_float EXIT 2
    STDERR [[zevcam tuning explain: --float: x is read as an integer by --int already\nRun 'zevcam tuning explain --help' for what it takes\.\n]]
    ARGS tuning explain tuning.ini --steps-from nr.steps --int x --float x)
zevcam_tool_case(tuning_explain_steps_key_missing EXIT 3
    STDERR [[zevcam: tuning\.ini has no key nr\.nothing \(--steps-from\)\n]]
    SETUP ${wb_example}
    ARGS tuning explain tuning.ini --steps-from nr.nothing)

# Rows parameters, columns the runs of values; "(absent)" marks a default. CSV quotes a field
# with a comma.
zevcam_tool_case(tuning_sweep EXIT 0
    STDOUT [[iso       \.\.100      101\.\.400   401\.\.1600   1601\.\.\nstep      nr_iso100  nr_iso400  nr_iso1600  none\nstrength  2          5          9           2\nradius    1\.5        1\.5        3           1\.5\nabsent    \(absent\)   \(absent\)   \(absent\)    \(absent\)\n]]
    SETUP ${wb_example}
    ARGS tuning sweep tuning.ini --steps-from nr.steps --float radius strength radius absent)
zevcam_tool_case(tuning_sweep_csv EXIT 0
    STDOUT [[iso,\.\.99,100\.\.1599,1600\.\.\nstep,none,nr_iso100,nr_iso1600\nstrength,2,2,9\nradius,1\.5,1\.5,3\.0\nmode,soft,soft,strong\nsteps,"nr_iso100,nr_iso400,nr_iso1600","nr_iso100,nr_iso400,nr_iso1600","nr_iso100,nr_iso400,nr_iso1600"\n]]
    SETUP ${wb_example}
    ARGS tuning sweep tuning.ini --steps nr_iso100,nr_iso1600 --section nr --down --format csv)
zevcam_tool_case(tuning_sweep_json EXIT 0
    STDOUT [[\{\n  "file": "tuning\.ini",\n  "section": "nr",\n  "steps": \[\n    \{\n      "step": 100,\n      "section": "nr_iso100"\n    \},\n    \{\n      "step": 400,\n      "section": "nr_iso400"\n    \},\n    \{\n      "step": 1600,\n      "section": "nr_iso1600"\n    \}\n  \],\n  "down": false,\n  "columns": \[\n    \{\n      "low": null,\n      "high": 100,\n      "step": 100,\n      "step_section": "nr_iso100"\n    \},\n    \{\n      "low": 101,\n      "high": 400,\n      "step": 400,\n      "step_section": "nr_iso400"\n    \},\n    \{\n      "low": 401,\n      "high": 1600,\n      "step": 1600,\n      "step_section": "nr_iso1600"\n    \},\n    \{\n      "low": 1601,\n      "high": null,\n      "step": 0,\n      "step_section": null\n    \}\n  \],\n  "rows": \[\n    \{\n      "parameter": "strength",\n      "type": "int",\n      "values": \[\n        \{\n          "value": 2,\n          "from": "base",\n          "key": "nr\.strength",\n          "origin": \{\n            "file": "tuning\.ini",\n            "line": 3\n          \},\n          "notes": \[\]\n        \},\n        \{\n          "value": 5,\n          "from": "step",\n          "key": "nr_iso400\.strength",\n          "origin": \{\n            "file": "tuning\.ini",\n            "line": 13\n          \},\n          "notes": \[\]\n        \},\n        \{\n          "value": 9,\n          "from": "step",\n          "key": "nr_iso1600\.strength",\n          "origin": \{\n            "file": "tuning\.ini",\n            "line": 17\n          \},\n          "notes": \[\]\n        \},\n        \{\n          "value": 2,\n          "from": "base",\n          "key": "nr\.strength",\n          "origin": \{\n            "file": "tuning\.ini",\n            "line": 3\n          \},\n          "notes": \[\]\n        \}\n      \]\n    \}\n  \]\n\}\n]]
    SETUP ${wb_example}
    ARGS tuning sweep tuning.ini strength --steps-from nr.steps --int strength --json)
zevcam_tool_case(tuning_sweep_json_and_format EXIT 2
    STDERR [[zevcam tuning sweep: --format excludes --json\nRun 'zevcam tuning sweep --help' for what it takes\.\n]]
    ARGS tuning sweep tuning.ini --steps-from nr.steps --json --format csv)

# Errors exit 1, warnings alone 0; the example file is clean.
zevcam_tool_case(tuning_lint_clean EXIT 0
    SETUP ${wb_example}
    ARGS tuning lint tuning.ini)
zevcam_tool_case(tuning_lint_errors EXIT 1
    STDOUT [[lint_errors\.ini:6: error: item 1 of nr\.steps, " nr_iso200", has blanks around it: items are taken as they stand, so it names no section \("nr_iso200" would\)\nlint_errors\.ini:6: error: item 6 of nr\.steps, "nr_iso6400", names no section\nlint_errors\.ini:10: error: nr_iso100\.strenght has no base key nr\.strenght\x3b nr\.strength is within two edits of it \(misspelt\?\)\nlint_errors\.ini:17: error: nr_iso400\.strength = "high" is not an integer as nr\.strength = "2" is: read as one, the step keeps the base value\nlint_errors\.ini:20: error: nr_iso800\.step_iso = 400 repeats nr_iso400\.step_iso \(lint_errors\.ini:16\): nr_iso800 is never chosen\nlint_errors\.ini:26: error: nr_iso1600\.this_parameter_name_is_so_long_that_no_decided_read_ever_takes_it has 76 characters: the library reads keys of at most 63, so never this one\nlint_errors\.ini:26: warning: nr_iso1600\.this_parameter_name_is_so_long_that_no_decided_read_ever_takes_it has no base key nr\.this_parameter_name_is_so_long_that_no_decided_read_ever_takes_it: at other steps the caller's default applies\nlint_errors\.ini:28: error: section nr_iso3200, listed in nr\.steps, has no step_iso: the ISO table leaves it out\n]]
    SETUP ${wb_lint_errors}
    ARGS tuning lint lint_errors.ini)
zevcam_tool_case(tuning_lint_warnings EXIT 0
    STDOUT [[lint_warnings\.ini:4: warning: item 1 of nr\.steps is empty\nlint_warnings\.ini:5: warning: item 1 of nr\.levels, "1-4", is read in part: "-4" is ignored\nlint_warnings\.ini:6: warning: item 1 of nr\.etm, "2\*3\.5", is read in part: "\.5" is ignored\nlint_warnings\.ini:9: warning: nr_iso0\.step_iso is 0, which decision also returns when no step qualifies: those values read nr_iso0 too\nlint_warnings\.ini:13: warning: nr_iso100\.sharpen has no base key nr\.sharpen: at other steps the caller's default applies\n]]
    SETUP ${wb_lint_warnings}
    ARGS tuning lint lint_warnings.ini)
zevcam_tool_case(tuning_lint_json EXIT 0
    STDOUT [[\{\n  "file": "lint_warnings\.ini",\n  "errors": 0,\n  "warnings": 5,\n  "findings": \[\n    \{\n      "file": "lint_warnings\.ini",\n      "line": 4,\n      "severity": "warning",\n      "message": "item 1 of nr\.steps is empty"\n    \},\n    \{\n      "file": "lint_warnings\.ini",\n      "line": 5,\n      "severity": "warning",\n      "message": "item 1 of nr\.levels, \\"1-4\\", is read in part: \\"-4\\" is ignored"\n    \},\n    \{\n      "file": "lint_warnings\.ini",\n      "line": 6,\n      "severity": "warning",\n      "message": "item 1 of nr\.etm, \\"2\*3\.5\\", is read in part: \\"\.5\\" is ignored"\n    \},\n    \{\n      "file": "lint_warnings\.ini",\n      "line": 9,\n      "severity": "warning",\n      "message": "nr_iso0\.step_iso is 0, which decision also returns when no step qualifies: those values read nr_iso0 too"\n    \},\n    \{\n      "file": "lint_warnings\.ini",\n      "line": 13,\n      "severity": "warning",\n      "message": "nr_iso100\.sharpen has no base key nr\.sharpen: at other steps the caller's default applies"\n    \}\n  \]\n\}\n]]
    SETUP ${wb_lint_warnings}
    ARGS tuning lint lint_warnings.ini --json)
zevcam_tool_case(tuning_lint_named_lists EXIT 1
    STDOUT [[tuning\.ini: error: nr\.absent is not in the file\ntuning\.ini:5: warning: item 0 of nr\.mode, "soft", is not a level: it is skipped\n]]
    SETUP ${wb_example}
    ARGS tuning lint tuning.ini --steps-from nr.absent --levels nr.mode --no-naming-rules)
zevcam_tool_case(tuning_lint_missing_file EXIT 3
    STDERR [[zevcam: cannot read /nonexistent\.ini: No such file or directory\n]]
    ARGS tuning lint /nonexistent.ini)

# Differences exit 1, as diff does; equal files 0 and print nothing.
zevcam_tool_case(tuning_diff EXIT 1
    STDOUT [[iso \.\.200: step 200 \(sharp_low\) \| step 200 \(sharp_low\)\n- profile = natural  sharp\.profile at diff_a\.ini:5 \(base\)\n\+ profile = ""  default \(absent\)\n\niso 201\.\.3200: step 3200 \(sharp_high\) \| step 6400 \(sharp_high\)\n- amount = 4  sharp_high\.amount at diff_a\.ini:14 \(step\)\n\+ amount = 3  sharp_high\.amount at diff_b\.ini:14 \(step\)\n- profile = natural  sharp\.profile at diff_a\.ini:5 \(base\)\n\+ profile = ""  default \(absent\)\n\niso 3201\.\.6400: step 0 \(none\) \| step 6400 \(sharp_high\)\n- amount = 10  sharp\.amount at diff_a\.ini:3 \(base\)\n\+ amount = 3  sharp_high\.amount at diff_b\.ini:14 \(step\)\n- halo = 0\.5  sharp\.halo at diff_a\.ini:4 \(base\)\n\+ halo = 0\.25  sharp_high\.halo at diff_b\.ini:15 \(step\)\n- profile = natural  sharp\.profile at diff_a\.ini:5 \(base\)\n\+ profile = ""  default \(absent\)\n\niso 6401\.\.: step 0 \(none\) \| step 0 \(none\)\n- profile = natural  sharp\.profile at diff_a\.ini:5 \(base\)\n\+ profile = ""  default \(absent\)\n]]
    SETUP ${wb_diff}
    ARGS tuning diff diff_a.ini diff_b.ini --steps-from sharp.steps --int amount --float halo)
zevcam_tool_case(tuning_diff_same EXIT 0
    SETUP ${wb_diff}
    ARGS tuning diff diff_a.ini diff_a.ini --steps-from sharp.steps)
zevcam_tool_case(tuning_diff_json EXIT 1
    STDOUT [[\{\n  "a": "diff_a\.ini",\n  "b": "diff_b\.ini",\n  "section": "sharp",\n  "down": false,\n  "differences": \[\n    \{\n      "low": 201,\n      "high": 3200,\n      "parameter": "amount",\n      "type": "int",\n      "a": \{\n        "value": 4,\n        "from": "step",\n        "key": "sharp_high\.amount",\n        "origin": \{\n          "file": "diff_a\.ini",\n          "line": 14\n        \},\n        "notes": \[\],\n        "step": 3200,\n        "step_section": "sharp_high"\n      \},\n      "b": \{\n        "value": 3,\n        "from": "step",\n        "key": "sharp_high\.amount",\n        "origin": \{\n          "file": "diff_b\.ini",\n          "line": 14\n        \},\n        "notes": \[\],\n        "step": 6400,\n        "step_section": "sharp_high"\n      \}\n    \},\n    \{\n      "low": 3201,\n      "high": 6400,\n      "parameter": "amount",\n      "type": "int",\n      "a": \{\n        "value": 10,\n        "from": "base",\n        "key": "sharp\.amount",\n        "origin": \{\n          "file": "diff_a\.ini",\n          "line": 3\n        \},\n        "notes": \[\],\n        "step": 0,\n        "step_section": null\n      \},\n      "b": \{\n        "value": 3,\n        "from": "step",\n        "key": "sharp_high\.amount",\n        "origin": \{\n          "file": "diff_b\.ini",\n          "line": 14\n        \},\n        "notes": \[\],\n        "step": 6400,\n        "step_section": "sharp_high"\n      \}\n    \}\n  \]\n\}\n]]
    SETUP ${wb_diff}
    ARGS tuning diff diff_a.ini diff_b.ini amount --steps-from sharp.steps --int amount --json)
zevcam_tool_case(tuning_diff_stdin_twice EXIT 2
    STDERR [[zevcam tuning diff: B: standard input can be read only once\nRun 'zevcam tuning diff --help' for what it takes\.\n]]
    ARGS tuning diff - - --steps-from sharp.steps)
