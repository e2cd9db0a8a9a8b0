# What every command shares: help, version, usage errors, global options, standard output's
# errors.

zevcam_tool_case(help EXIT 0
    STDOUT [[.*Usage: zevcam \[OPTIONS\] SUBCOMMAND.*Images:.*stamp.*Tuning:.*levels.*Plug-ins:.*plugins.*Exit status:\n  0  success, or yes\n  1  no, or findings.*\n  2  usage error.*\n  3  failure.*\n]]
    ARGS --help)
# Every command and group answers --help with its usage, the global options and the exit codes.
foreach(command "stamp" "logo" "logo write" "tuning" "tuning get" "plugins" "plugins list"
                "plugins find" "plugins check" "levels" "etm" "decimal")
    string(REPLACE " " "_" name "${command}")
    string(REPLACE " " ";" words "${command}")
    zevcam_tool_case(help_${name} EXIT 0
        STDOUT ".*Usage: zevcam ${command} .*Global options, before or after the command.*--prop NAME=VALUE.*Exit status:.*"
        ARGS ${words} --help)
endforeach()
zevcam_tool_case(version EXIT 0 STDOUT "zevcam ${PROJECT_VERSION}\n" ARGS --version)

zevcam_tool_case(no_command EXIT 2
    STDERR [[zevcam: A subcommand is required\nRun 'zevcam --help' for what it takes\.\n]])
zevcam_tool_case(unknown_command EXIT 2
    STDERR [[zevcam: 'frobnicate' is no command: choose one of logo, plan, stamp, decimal, etm, levels, tuning, plugins\n.*]]
    ARGS frobnicate)
zevcam_tool_case(group_without_command EXIT 2
    STDERR [[zevcam logo: A subcommand is required\nRun 'zevcam logo --help' for what it takes\.\n]]
    ARGS logo)
zevcam_tool_case(old_command_form EXIT 2
    STDERR [[zevcam logo: 'out.pgm' is no command: choose one of check, import, write\n.*]] ARGS logo out.pgm)
zevcam_tool_case(usage_error_quiet EXIT 2
    STDERR [[zevcam levels: LIST is required\nRun 'zevcam levels --help' for what it takes\.\n]]
    ARGS -q levels)

# Global options go before or after the command.
zevcam_tool_case(global_option_after_command EXIT 0 STDOUT "1,2,3\n" ARGS levels 1..3 -q)
zevcam_tool_case(verbose_and_quiet_exclude EXIT 2 STDERR [[zevcam levels: --verbose excludes --quiet\n.*]]
    ARGS -v levels 1..3 -q)
zevcam_tool_case(prop_without_value EXIT 2
    STDERR [[zevcam levels: --prop: 'x' is not NAME=VALUE\n.*]] ARGS levels 1..3 --prop x)
zevcam_tool_case(prop_value_too_long EXIT 2
    STDERR [[zevcam levels: --prop: the value of x has 92 characters, a property at most 91\n.*]]
    ARGS --prop x=aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa
         levels 1)

# A result that cannot be written is a failure, found when standard output is closed.
zevcam_tool_case(stdout_full EXIT 3
    STDERR [[zevcam: cannot write standard output: No space left on device\n]]
    SETUP --stdout-to /dev/full ARGS levels 1..3)
zevcam_tool_case(help_to_full_stdout EXIT 3
    STDERR [[zevcam: cannot write standard output: No space left on device\n]]
    SETUP --stdout-to /dev/full ARGS --help)
