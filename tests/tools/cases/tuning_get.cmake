# tuning get: one parameter for one ISO value. What each row prints is in tuning_get/<row>.stdout
# and .stderr.
set(ini ${examples}/tuning.ini)

zevcam_tool_case(tuning_get_up EXIT 0
    ARGS tuning get ${ini} --steps-from nr.steps --iso 800 --section nr --int strength)
zevcam_tool_case(tuning_get_down EXIT 0
    ARGS tuning get ${ini} --steps-from nr.steps --iso 800 --down --section nr --float radius)
# A float reads as a float, whole numbers included (3.0).
zevcam_tool_case(tuning_get_float_whole EXIT 0
    ARGS tuning get ${ini} --steps-from nr.steps --iso 1600 --section nr --float radius)
zevcam_tool_case(tuning_get_str EXIT 0
    ARGS tuning get ${ini} --steps nr_iso100,nr_iso400,nr_iso1600 --iso 1600 --section nr --str mode)
# 0400 is four hundred, not octal 256 (which would choose step 100).
zevcam_tool_case(tuning_get_iso_leading_zero EXIT 0
    ARGS tuning get ${ini} --steps-from nr.steps --iso 0400 --down --section nr --int strength)
# A parameter no key sets: its default, a warning naming the keys looked for, exit 1.
zevcam_tool_case(tuning_get_default EXIT 1
    ARGS tuning get ${ini} --steps-from nr.steps --iso 1 --section nr --float absent --default -2.5)
zevcam_tool_case(tuning_get_default_json EXIT 1
    ARGS tuning get ${ini} --steps-from nr.steps --iso 5000 --section nr --int absent --json)
# A key present but not of the type read is no value either: the note says why.
zevcam_tool_case(tuning_get_not_read EXIT 1
    ARGS tuning get ${ini} --steps-from nr.steps --iso 100 --section nr --int mode)
zevcam_tool_case(tuning_get_from_stdin EXIT 0 SETUP --stdin ${ini}
    ARGS tuning get - --steps-from nr.steps --iso 400 --section nr --int strength)
zevcam_tool_case(tuning_get_no_steps EXIT 0
    ARGS tuning get ${ini} --steps-from nr.nothing --iso 400 --section nr --int strength)
zevcam_tool_case(tuning_get_json EXIT 0
    ARGS tuning get ${ini} --steps-from nr.steps --iso 800 --down --section nr --float radius --json)

# The command line is checked whole before anything is read or printed.
zevcam_tool_case(tuning_get_default_not_int EXIT 2
    ARGS tuning get ${ini} --steps-from nr.steps --iso 800 --section nr --int strength --default abc)
zevcam_tool_case(tuning_get_default_overflows_float EXIT 2
    ARGS tuning get ${ini} --steps-from nr.steps --iso 800 --section nr --float radius --default 1e39)
foreach(value nan inf -inf 1e-50 1.5x)
    string(MAKE_C_IDENTIFIER "${value}" name)
    zevcam_tool_case(tuning_get_default_float_${name} EXIT 2
        ARGS tuning get ${ini} --steps-from nr.steps --iso 800 --section nr --float radius
             --default ${value})
endforeach()
zevcam_tool_case(tuning_get_iso_out_of_range EXIT 2
    ARGS tuning get ${ini} --steps-from nr.steps --iso 2147483648 --section nr --int strength)
zevcam_tool_case(tuning_get_two_step_lists EXIT 2
    ARGS tuning get ${ini} --steps a --steps-from nr.steps --iso 1 --section nr --int strength)
zevcam_tool_case(tuning_get_no_parameter EXIT 2
    ARGS tuning get ${ini} --steps-from nr.steps --iso 1 --section nr)
zevcam_tool_case(tuning_get_missing_options EXIT 2 ARGS tuning get /nonexistent.ini)
zevcam_tool_case(tuning_get_empty_path EXIT 2
    ARGS tuning get "" --steps a --iso 1 --section nr --int strength)
zevcam_tool_case(tuning_get_extra_argument EXIT 2
    ARGS tuning get ${ini} more.ini --steps a --iso 1 --section nr --int strength)

# Inputs that cannot be a tuning file: refused without an abort, and never read whole.
zevcam_tool_case(tuning_get_missing_file EXIT 3
    ARGS tuning get /nonexistent.ini --steps a --iso 1 --section a --int b)
zevcam_tool_case(tuning_get_directory EXIT 3 SETUP --mkdir sub
    ARGS tuning get sub --steps a --iso 1 --section a --int b)
zevcam_tool_case(tuning_get_huge_file EXIT 3 SETUP --sparse huge.ini 1073741824
    ARGS tuning get huge.ini --steps a --iso 1 --section a --int b)
zevcam_tool_case(tuning_get_endless_file EXIT 3
    ARGS tuning get /dev/zero --steps a --iso 1 --section a --int b)
zevcam_tool_case(tuning_get_bad_file EXIT 3 SETUP --text bad.ini "[a]\\nx = 1\\nx = 2\\n"
    ARGS tuning get bad.ini --steps "" --iso 1 --section a --int x)
