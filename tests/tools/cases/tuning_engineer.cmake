# The tuning commands as a tuning engineer uses them, on one camera's tuning file (tuning/data/
# cam.ini: denoise and sharpening by ISO value, tone by exposure index, with a blank in a list, a
# misspelt key, a value not of its type and position 0 of the index list tuned away from the
# base). What each row prints is in tuning_engineer/<row>.stdout and .stderr.
set(te_cam --copy ${PROJECT_SOURCE_DIR}/tests/tools/tuning/data/cam.ini cam.ini)
set(te_warnings --copy ${CMAKE_CURRENT_SOURCE_DIR}/data/lint_warnings.ini lint_warnings.ini)

# Types come from the base values, no --int or --float needed, and explain names the inferred
# ones; --int stays an override. The library's line about the blank-fronted item comes once,
# under the warning it belongs to; -v prints the library's lines raw instead.
zevcam_tool_case(tuning_engineer_explain_inferred EXIT 0 SETUP ${te_cam}
    ARGS tuning explain cam.ini --steps-from nr.steps --iso 300)
zevcam_tool_case(tuning_engineer_explain_override EXIT 0 SETUP ${te_cam}
    ARGS tuning explain cam.ini radius mode --steps-from nr.steps --iso 300 --int radius)
zevcam_tool_case(tuning_engineer_explain_verbose EXIT 0 SETUP ${te_cam}
    ARGS -v tuning explain cam.ini strength --steps-from nr.steps --iso 300)

# get takes NAME as a positional, its base section from the list's key and its type from the
# file; --by-index reads an index list, and a value past its end is said to read position 0.
zevcam_tool_case(tuning_engineer_get EXIT 0 SETUP ${te_cam}
    ARGS tuning get cam.ini radius --steps-from nr.steps --iso 300)
zevcam_tool_case(tuning_engineer_get_json EXIT 0 SETUP ${te_cam}
    ARGS tuning get cam.ini amount --steps-from sharp.steps --iso 500 --json)
zevcam_tool_case(tuning_engineer_get_by_index EXIT 0 SETUP ${te_cam}
    ARGS tuning get cam.ini gamma --steps-from tone.index_steps --by-index --iso 1)
zevcam_tool_case(tuning_engineer_get_past_the_end EXIT 0 SETUP ${te_cam}
    ARGS tuning get cam.ini gamma --steps-from tone.index_steps --by-index --iso 7)
zevcam_tool_case(tuning_engineer_get_default_of_inferred_type EXIT 2 SETUP ${te_cam}
    ARGS tuning get cam.ini strength --steps-from nr.steps --iso 300 --default soft)
zevcam_tool_case(tuning_engineer_get_name_twice EXIT 2
    ARGS tuning get cam.ini strength --steps-from nr.steps --iso 300 --int radius)

# Index steps: decision's 0 for no step is position 0, said in explain and sweep; the misspelt
# key is noted on the row of the parameter it misses, and the base marker has a column of its
# own, so a list value with '*' in it is not mistaken for one.
zevcam_tool_case(tuning_engineer_explain_index_zero EXIT 0 SETUP ${te_cam}
    ARGS tuning explain cam.ini --steps-from tone.index_steps --by-index)
zevcam_tool_case(tuning_engineer_sweep_index_zero EXIT 0 SETUP ${te_cam}
    ARGS tuning sweep cam.ini --steps-from tone.index_steps --by-index)
zevcam_tool_case(tuning_engineer_sweep_near_miss EXIT 0 SETUP ${te_cam}
    ARGS tuning sweep cam.ini --steps-from nr.steps)

# CSV for scripts: one row per parameter and step; several lists add the list's key last.
zevcam_tool_case(tuning_engineer_sweep_long EXIT 0 SETUP ${te_cam}
    ARGS tuning sweep cam.ini --steps-from nr.steps --format long)
zevcam_tool_case(tuning_engineer_sweep_long_all EXIT 0 SETUP ${te_cam}
    ARGS tuning sweep cam.ini --all --format long)

# Several lists in one run, grouped by list in text and JSON; a list named index_steps is read by
# position without --by-index.
zevcam_tool_case(tuning_engineer_explain_two_lists EXIT 0 SETUP ${te_cam}
    ARGS tuning explain cam.ini --steps-from sharp.steps --steps-from tone.index_steps --iso 2)
zevcam_tool_case(tuning_engineer_sweep_all EXIT 0 SETUP ${te_cam}
    ARGS tuning sweep cam.ini --all)
zevcam_tool_case(tuning_engineer_sweep_all_json EXIT 0 SETUP ${te_cam}
    ARGS tuning sweep cam.ini --all --json)
zevcam_tool_case(tuning_engineer_all_and_steps_from EXIT 2
    ARGS tuning sweep cam.ini --all --steps-from nr.steps)

# lint: every finding once (the blank names the section it leaves out), position 0 of the index
# list, a summary line always; --warnings-as-errors makes warnings fail too.
zevcam_tool_case(tuning_engineer_lint EXIT 1 SETUP ${te_cam} ARGS tuning lint cam.ini)
zevcam_tool_case(tuning_engineer_lint_warnings EXIT 0 SETUP ${te_warnings}
    ARGS tuning lint lint_warnings.ini --ignore partly-read-item --ignore unread-list-item)
zevcam_tool_case(tuning_engineer_lint_warnings_as_errors EXIT 1 SETUP ${te_warnings}
    ARGS tuning lint lint_warnings.ini --warnings-as-errors)
zevcam_tool_case(tuning_engineer_lint_quiet EXIT 1 SETUP ${te_cam} ARGS -q tuning lint cam.ini)
