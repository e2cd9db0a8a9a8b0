set(ini ${examples}/tuning.ini)
set(steps_line [[steps: 100=nr_iso100 400=nr_iso400 1600=nr_iso1600\n]])

zevcam_tool_case(tuning_get_up EXIT 0
    STDOUT "${steps_line}step: 1600 \\(nr_iso1600\\)\nnr.strength = 9\n"
    ARGS tuning get ${ini} --steps-from nr.steps --iso 800 --section nr --int strength)
zevcam_tool_case(tuning_get_down EXIT 0
    STDOUT "${steps_line}step: 400 \\(nr_iso400\\)\nnr.radius = 1.5\n"
    ARGS tuning get ${ini} --steps-from nr.steps --iso 800 --down --section nr --float radius)
zevcam_tool_case(tuning_get_str EXIT 0
    STDOUT "${steps_line}step: 1600 \\(nr_iso1600\\)\nnr.mode = strong\n"
    ARGS tuning get ${ini} --steps nr_iso100,nr_iso400,nr_iso1600 --iso 1600 --section nr --str mode)
# 0400 is four hundred, not octal 256 (which would choose step 100).
zevcam_tool_case(tuning_get_iso_leading_zero EXIT 0 STDOUT ".*step: 400 \\(nr_iso400\\)\n.*"
    ARGS tuning get ${ini} --steps-from nr.steps --iso 0400 --down --section nr --int strength)
zevcam_tool_case(tuning_get_default EXIT 0 STDOUT ".*nr.absent = -2.5\n"
    ARGS tuning get ${ini} --steps-from nr.steps --iso 1 --section nr --float absent --default -2.5)
zevcam_tool_case(tuning_get_from_stdin EXIT 0 STDOUT ".*nr.strength = 5\n" SETUP --stdin ${ini}
    ARGS tuning get - --steps-from nr.steps --iso 400 --section nr --int strength)
zevcam_tool_case(tuning_get_no_steps EXIT 0 STDOUT "steps:\nstep: 0 \\(none\\)\nnr.strength = 2\n"
    STDERR [[zevcam: warning: nr.nothing is not set: no steps\n]]
    ARGS tuning get ${ini} --steps-from nr.nothing --iso 400 --section nr --int strength)
zevcam_tool_case(tuning_get_json EXIT 0
    STDOUT [[{\n  "steps": \[\n    {\n      "step": 100,\n      "section": "nr_iso100"\n    },\n.*\n  \],\n  "step": 400,\n  "step_section": "nr_iso400",\n  "parameter": "nr.radius",\n  "type": "float",\n  "value": 1.5\n}\n]]
    ARGS tuning get ${ini} --steps-from nr.steps --iso 800 --down --section nr --float radius --json)

# The command line is checked whole before anything is read or printed.
zevcam_tool_case(tuning_get_default_not_int EXIT 2
    STDERR [[zevcam tuning get: --default: 'abc' is no 32-bit decimal integer, as --int needs\n.*]]
    ARGS tuning get ${ini} --steps-from nr.steps --iso 800 --section nr --int strength --default abc)
zevcam_tool_case(tuning_get_default_overflows_float EXIT 2
    STDERR [[zevcam tuning get: --default: '1e39' is no finite 32-bit float, as --float needs\n.*]]
    ARGS tuning get ${ini} --steps-from nr.steps --iso 800 --section nr --float radius --default 1e39)
foreach(value nan inf -inf 1e-50 1.5x)
    string(MAKE_C_IDENTIFIER "${value}" name)
    zevcam_tool_case(tuning_get_default_float_${name} EXIT 2
        STDERR ".*'${value}' is no finite 32-bit float.*"
        ARGS tuning get ${ini} --steps-from nr.steps --iso 800 --section nr --float radius
             --default ${value})
endforeach()
zevcam_tool_case(tuning_get_iso_out_of_range EXIT 2
    STDERR [[zevcam tuning get: --iso: '2147483648' is no decimal integer from -2147483648 to 2147483647\n.*]]
    ARGS tuning get ${ini} --steps-from nr.steps --iso 2147483648 --section nr --int strength)
zevcam_tool_case(tuning_get_two_step_lists EXIT 2
    STDERR [[zevcam tuning get: Exactly 1 option from \[--steps,--steps-from\] is required and 2 were given\n.*]]
    ARGS tuning get ${ini} --steps a --steps-from nr.steps --iso 1 --section nr --int strength)
zevcam_tool_case(tuning_get_no_parameter EXIT 2
    STDERR [[zevcam tuning get: Exactly 1 option from \[--int,--float,--str\] is required\n.*]]
    ARGS tuning get ${ini} --steps-from nr.steps --iso 1 --section nr)
zevcam_tool_case(tuning_get_missing_options EXIT 2 STDERR [[zevcam tuning get: .* is required\n.*]]
    ARGS tuning get /nonexistent.ini)
zevcam_tool_case(tuning_get_empty_path EXIT 2 STDERR [[zevcam tuning get: INI: must not be empty\n.*]]
    ARGS tuning get "" --steps a --iso 1 --section nr --int strength)
zevcam_tool_case(tuning_get_extra_argument EXIT 2
    STDERR [[zevcam tuning get: The following argument was not expected: more.ini\n.*]]
    ARGS tuning get ${ini} more.ini --steps a --iso 1 --section nr --int strength)

# Inputs that cannot be a tuning file: refused without an abort, and never read whole.
zevcam_tool_case(tuning_get_missing_file EXIT 3
    STDERR [[zevcam: cannot read /nonexistent.ini: No such file or directory\n]]
    ARGS tuning get /nonexistent.ini --steps a --iso 1 --section a --int b)
zevcam_tool_case(tuning_get_directory EXIT 3 STDERR [[zevcam: cannot read sub: Is a directory\n]]
    SETUP --mkdir sub ARGS tuning get sub --steps a --iso 1 --section a --int b)
zevcam_tool_case(tuning_get_huge_file EXIT 3
    STDERR [[zevcam: huge.ini holds 1073741824 bytes, more than 16777216\n]]
    SETUP --sparse huge.ini 1073741824 ARGS tuning get huge.ini --steps a --iso 1 --section a --int b)
zevcam_tool_case(tuning_get_endless_file EXIT 3
    STDERR [[zevcam: /dev/zero holds more than 16777216 bytes\n]]
    ARGS tuning get /dev/zero --steps a --iso 1 --section a --int b)
zevcam_tool_case(tuning_get_bad_file EXIT 3
    STDERR [[E/zevcfg_ini: \[loadString\] bad.ini:3: .*\nzevcam: cannot load bad.ini: bad.ini:3: .*\n]]
    SETUP --text bad.ini "[a]\\nx = 1\\nx = 2\\n"
    ARGS tuning get bad.ini --steps "" --iso 1 --section a --int x)
