# The tuning workbench: explain, sweep, lint and diff of tuning files, on the example tuning file
# and on the fixtures under data/ (copied into each case's folder, so that origins print as
# "tuning.ini:13"). What each row prints is in tuning_workbench/<row>.stdout and .stderr.
set(wb_data ${CMAKE_CURRENT_SOURCE_DIR}/data)
set(wb_example --copy ${examples}/tuning.ini tuning.ini)
set(wb_lint_errors --copy ${wb_data}/lint_errors.ini lint_errors.ini)
set(wb_lint_warnings --copy ${wb_data}/lint_warnings.ini lint_warnings.ini)
set(wb_lint_hidden --copy ${wb_data}/lint_hidden.ini lint_hidden.ini)
set(wb_lint_refused_list --copy ${wb_data}/lint_refused_list.ini lint_refused_list.ini)
set(wb_sweep_notes --copy ${wb_data}/sweep_notes.ini sweep_notes.ini)
set(wb_diff --copy ${wb_data}/diff_a.ini diff_a.ini --copy ${wb_data}/diff_b.ini diff_b.ini)

foreach(command explain sweep lint diff)
    zevcam_tool_case(help_tuning_${command} EXIT 0 ARGS tuning ${command} --help)
endforeach()

# Every run of values with the step it chooses (above the last threshold no step qualifies and
# the base section applies); one value; a key present but not of the type read, and a key absent.
zevcam_tool_case(tuning_explain_every_step EXIT 0 SETUP ${wb_example}
    ARGS tuning explain tuning.ini --steps-from nr.steps --int strength --float radius)
zevcam_tool_case(tuning_explain_iso_down EXIT 0 SETUP ${wb_example}
    ARGS tuning explain tuning.ini strength radius --steps-from nr.steps --iso 800 --down --int strength --float radius)
zevcam_tool_case(tuning_explain_not_read EXIT 0 SETUP ${wb_example}
    ARGS tuning explain tuning.ini mode absent --steps-from nr.steps --iso 100 --int mode)
zevcam_tool_case(tuning_explain_json EXIT 0 SETUP ${wb_example}
    ARGS tuning explain tuning.ini strength absent --steps-from nr.steps --iso 800 --down --int strength --json)
# Refused before the file is read (2), or when the file lacks the list asked for (3).
zevcam_tool_case(tuning_explain_steps_without_section EXIT 2
    ARGS tuning explain tuning.ini --steps nr_iso100)
zevcam_tool_case(tuning_explain_int_and_float EXIT 2
    ARGS tuning explain tuning.ini --steps-from nr.steps --int x --float x)
zevcam_tool_case(tuning_explain_steps_key_missing EXIT 3 SETUP ${wb_example}
    ARGS tuning explain tuning.ini --steps-from nr.nothing)
# A file the INI source refuses: the first faulty line, once, and how many more lint would list.
zevcam_tool_case(tuning_explain_refused_file EXIT 3 SETUP ${wb_lint_hidden}
    ARGS tuning explain lint_hidden.ini --steps-from nr.steps)

# Rows parameters, columns the runs of values; "2*" marks a value from the base section,
# "(absent)" a default, with a legend. CSV quotes a field with a comma. A value read as a float
# prints as one (3.0); a step value not of the parameter's type is noted once under the table.
zevcam_tool_case(tuning_sweep EXIT 0 SETUP ${wb_example}
    ARGS tuning sweep tuning.ini --steps-from nr.steps --float radius strength radius absent)
zevcam_tool_case(tuning_sweep_csv EXIT 0 SETUP ${wb_example}
    ARGS tuning sweep tuning.ini --steps nr_iso100,nr_iso1600 --section nr --down --format csv)
zevcam_tool_case(tuning_sweep_json EXIT 0 SETUP ${wb_example}
    ARGS tuning sweep tuning.ini strength --steps-from nr.steps --int strength --json)
zevcam_tool_case(tuning_sweep_notes EXIT 0 SETUP ${wb_sweep_notes}
    ARGS tuning sweep sweep_notes.ini --steps-from nr.steps --int strength --float radius)
# Format names are taken in any case.
zevcam_tool_case(tuning_sweep_format_any_case EXIT 0 SETUP ${wb_example}
    ARGS tuning sweep tuning.ini --steps-from nr.steps --format CSV)
zevcam_tool_case(tuning_sweep_json_and_format EXIT 2
    ARGS tuning sweep tuning.ini --steps-from nr.steps --json --format csv)

# Errors exit 1, warnings alone 0; the example file is clean. Each finding ends in its check's
# name, which --ignore leaves out.
zevcam_tool_case(tuning_lint_clean EXIT 0 SETUP ${wb_example} ARGS tuning lint tuning.ini)
zevcam_tool_case(tuning_lint_errors EXIT 1 SETUP ${wb_lint_errors}
    ARGS tuning lint lint_errors.ini)
zevcam_tool_case(tuning_lint_warnings EXIT 0 SETUP ${wb_lint_warnings}
    ARGS tuning lint lint_warnings.ini)
zevcam_tool_case(tuning_lint_json EXIT 0 SETUP ${wb_lint_warnings}
    ARGS tuning lint lint_warnings.ini --json)
zevcam_tool_case(tuning_lint_named_lists EXIT 1 SETUP ${wb_example}
    ARGS tuning lint tuning.ini --steps-from nr.absent --levels nr.mode --no-naming-rules)
zevcam_tool_case(tuning_lint_missing_file EXIT 3 ARGS tuning lint /nonexistent.ini)
# One mistake hides no other: a section orphaned by a blank in the list, a section with a
# threshold in no list (both still checked against the base), and every line the INI source
# refuses as a finding, printed once; the JSON holds them all.
zevcam_tool_case(tuning_lint_hidden EXIT 1 SETUP ${wb_lint_hidden}
    ARGS tuning lint lint_hidden.ini)
zevcam_tool_case(tuning_lint_hidden_json EXIT 1 SETUP ${wb_lint_hidden}
    ARGS tuning lint lint_hidden.ini --json)
# A list asked for on a line the INI source refuses is said to be there, not missing.
zevcam_tool_case(tuning_lint_refused_list EXIT 1 SETUP ${wb_lint_refused_list}
    ARGS tuning lint lint_refused_list.ini --steps-from nr.steps)
zevcam_tool_case(tuning_lint_ignore EXIT 0 SETUP ${wb_lint_warnings}
    ARGS tuning lint lint_warnings.ini --ignore empty-item --ignore partly-read-item)
zevcam_tool_case(tuning_lint_ignore_unknown EXIT 2
    ARGS tuning lint lint_warnings.ini --ignore no-such-check)

# Differences exit 1, as diff does; equal files 0 and print nothing. A base value is marked "*",
# with a legend; the library's lines about each file name it.
zevcam_tool_case(tuning_diff EXIT 1 SETUP ${wb_diff}
    ARGS tuning diff diff_a.ini diff_b.ini --steps-from sharp.steps --int amount --float halo)
zevcam_tool_case(tuning_diff_same EXIT 0 SETUP ${wb_diff}
    ARGS tuning diff diff_a.ini diff_a.ini --steps-from sharp.steps)
zevcam_tool_case(tuning_diff_json EXIT 1 SETUP ${wb_diff}
    ARGS tuning diff diff_a.ini diff_b.ini amount --steps-from sharp.steps --int amount --json)
zevcam_tool_case(tuning_diff_names_the_file EXIT 1
    SETUP ${wb_diff} --copy ${wb_data}/diff_missing_step.ini diff_missing_step.ini
    ARGS tuning diff diff_a.ini diff_missing_step.ini amount --steps-from sharp.steps --int amount)
zevcam_tool_case(tuning_diff_stdin_twice EXIT 2 ARGS tuning diff - - --steps-from sharp.steps)
