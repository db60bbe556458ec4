# fish completion for ovk: commands, options, and the project names and run identifiers of
# the log directory on the line (or the default one), which `ovk __complete` reads.

# The value last given to the option NAME on the line: --NAME VALUE or --NAME=VALUE.
function __ovk_option_value --argument-names name
    set -l tokens (commandline -opc)
    set -l value
    for i in (seq 2 (count $tokens))
        switch $tokens[$i]
            case "--$name=*" "-$name=*"
                set value (string split -m1 = -- $tokens[$i])[2]
            case "--$name" "-$name"
                if test $i -lt (count $tokens)
                    set value $tokens[(math $i + 1)]
                end
        end
    end
    printf '%s\n' $value
end

# Names from `ovk __complete KIND` (projects or runs) for the --logdir and --project on the line.
function __ovk_names --argument-names kind
    set -l args $kind
    set -l logdir (__ovk_option_value logdir)
    test -n "$logdir"; and set -a args --logdir $logdir
    set -l project (__ovk_option_value project)
    test $kind = runs -a -n "$project"; and set -a args --project $project
    set -l program (commandline -opc)[1]
    $program __complete $args 2>/dev/null
end

set -l commands ls list show diff export report importance serve server tui cloud runs jobs workers
set -l none "not __fish_seen_subcommand_from $commands"
complete -c ovk -f
complete -c ovk -n $none -s h -l help -d 'Show the commands and the common options'
complete -c ovk -n $none -s v -l version -d 'Print the version'
complete -c ovk -n $none -a ls -d 'List projects, or the runs of a project'
complete -c ovk -n $none -a show -d 'Show a run and its metrics'
complete -c ovk -n $none -a diff -d 'Compare runs'
complete -c ovk -n $none -a export -d 'Write metric samples as CSV or JSON Lines'
complete -c ovk -n $none -a report -d 'Write an HTML report of runs'
complete -c ovk -n $none -a importance -d 'Show which config keys matter for a metric'
complete -c ovk -n $none -a serve -d 'Start the web viewer'
complete -c ovk -n $none -a tui -d 'Start the terminal interface'
complete -c ovk -n $none -a cloud -d 'Log in to the cloud service'
complete -c ovk -n $none -a runs -d 'Manage cloud runs'
complete -c ovk -n $none -a jobs -d 'Manage cloud jobs'
complete -c ovk -n $none -a workers -d 'Manage cloud workers'

set -l local_commands ls list show diff export report importance serve server tui
complete -c ovk -n "__fish_seen_subcommand_from $local_commands" -l logdir -x -a '(__fish_complete_directories)' -d 'The log directory'
complete -c ovk -n '__fish_seen_subcommand_from ls list export importance' -l project -x -a '(__ovk_names projects)' -d 'The runs of this project'
complete -c ovk -n '__fish_seen_subcommand_from ls list importance' -l filter -x -d 'Only the runs the expression holds for'
complete -c ovk -n '__fish_seen_subcommand_from ls list' -l sort -x -d 'Order the runs by these keys'
complete -c ovk -n '__fish_seen_subcommand_from ls list show importance' -l json -d 'Print JSON'
complete -c ovk -n '__fish_seen_subcommand_from ls list show diff export report importance serve server tui' -l no-cache -d 'No metrics index cache'
complete -c ovk -n '__fish_seen_subcommand_from show diff export report' -a '(__ovk_names runs)' -d Run
complete -c ovk -n '__fish_seen_subcommand_from diff' -l all -d 'Show equal keys too'
complete -c ovk -n '__fish_seen_subcommand_from export' -l metric -x -d 'Only this metric'
complete -c ovk -n '__fish_seen_subcommand_from importance' -l metric -x -d 'The metric'
complete -c ovk -n '__fish_seen_subcommand_from importance' -l agg -x -a 'latest min max' -d 'Which value of each run\'s metric'
complete -c ovk -n '__fish_seen_subcommand_from export' -l format -x -a 'csv jsonl' -d 'The output format'
complete -c ovk -n '__fish_seen_subcommand_from export report' -l output -r -F -d 'The file to write'
complete -c ovk -n '__fish_seen_subcommand_from serve server' -l port -x -d 'The port to listen on'
complete -c ovk -n '__fish_seen_subcommand_from serve server' -l host -x -a '(__fish_print_hostnames)' -d 'The address to bind to'
complete -c ovk -n '__fish_seen_subcommand_from serve server' -l open -d 'Open the dashboard in the browser'
complete -c ovk -n '__fish_seen_subcommand_from serve server' -l base-path -x -d 'The path prefix a reverse proxy passes on'
complete -c ovk -n '__fish_seen_subcommand_from serve server' -l allow-host -x -a '(__fish_print_hostnames)' -d 'A host name a reverse proxy passes on'
complete -c ovk -n '__fish_seen_subcommand_from serve server' -l token -x -d 'The token every request must carry'
complete -c ovk -n '__fish_seen_subcommand_from serve server' -l read-only -d 'Refuse to stop sweeps'
complete -c ovk -n '__fish_seen_subcommand_from serve server tui login' -l url -x -d 'The cloud API base address'
complete -c ovk -n '__fish_seen_subcommand_from serve server tui' -l api-key -x -d 'The cloud API key'
complete -c ovk -n '__fish_seen_subcommand_from cloud; and not __fish_seen_subcommand_from login logout status' -a 'login logout status'
