# bash completion for ovk: commands, options, and the project names and run identifiers of
# the log directory on the line (or the default one), which `ovk __complete` reads.

# The options of each command.
_ovk_options() {
  case $1 in
    ls | list) echo --logdir --project --filter --sort --json --no-cache ;;
    show) echo --logdir --json --no-cache ;;
    diff) echo --logdir --all --no-cache ;;
    export) echo --logdir --metric --format --output --project --no-cache ;;
    report) echo --logdir --output --no-cache ;;
    importance) echo --logdir --project --metric --agg --filter --json --no-cache ;;
    serve | server) echo --logdir --port --host --open --url --api-key --no-cache --base-path --allow-host --token --read-only ;;
    tui) echo --logdir --url --api-key --no-cache ;;
    login) echo --url ;;
  esac
}

# The value last given to the option NAME anywhere on the line but in the word being
# completed: --NAME or -NAME and the next word, "--NAME=value" as one word, or as three when
# "=" breaks words.
_ovk_option_value() {
  local i w value=
  for ((i = 1; i < ${#COMP_WORDS[@]}; i++)); do
    ((i == COMP_CWORD)) && continue
    w=${COMP_WORDS[i]}
    if [[ $w == --$1=* || $w == -$1=* ]]; then
      value=${w#*=}
    elif [[ $w == --$1 || $w == -$1 ]]; then
      [[ ${COMP_WORDS[i + 1]-} == = ]] && ((i++))
      ((i + 1 != COMP_CWORD)) && value=${COMP_WORDS[i + 1]-}
    fi
  done
  printf '%s' "$value"
}

# Project names (projects) or run identifiers (runs) of the log directory on the line.
_ovk_names() {
  local args=("$1") logdir project
  logdir=$(_ovk_option_value logdir)
  [[ -n $logdir ]] && args+=(--logdir "$logdir")
  project=$(_ovk_option_value project)
  [[ $1 == runs && -n $project ]] && args+=(--project "$project")
  "${COMP_WORDS[0]}" __complete "${args[@]}" 2>/dev/null
}

# $cur as the shell will read it: without an opening quote (and its closing one) or the
# backslashes that escape characters. Never evaluated, so nothing on the line runs.
_ovk_unquoted() {
  local w=$cur out= i
  case $w in
    \'*) w=${w#\'}; printf '%s' "${w%\'}"; return ;;
    \"*) w=${w#\"}; w=${w%\"} ;;
  esac
  for ((i = 0; i < ${#w}; i++)); do
    [[ ${w:i:1} == \\ ]] && ((i++))
    out+=${w:i:1}
  done
  printf '%s' "$out"
}

# COMPREPLY: those of the words that begin with $cur, quoted for the shell (a project may be
# named "a;touch x" or "$(touch x)"), so that what is inserted is read back as the name.
_ovk_reply() {
  local w typed q
  typed=$(_ovk_unquoted)
  COMPREPLY=()
  for w; do
    [[ $w == "$typed"* ]] || continue
    printf -v q '%q' "$w"
    COMPREPLY+=("$q")
  done
}

_ovk() {
  local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD - 1]} cmd= sub= i words
  # "--opt=value" reaches us as three words: --opt, "=" and the value.
  if [[ $cur == = ]]; then
    cur=
  elif [[ $prev == = ]]; then
    prev=${COMP_WORDS[COMP_CWORD - 2]}
  fi
  for ((i = 1; i < COMP_CWORD; i++)); do
    [[ ${COMP_WORDS[i]} == -* ]] && continue
    if [[ -z $cmd ]]; then cmd=${COMP_WORDS[i]}; elif [[ -z $sub ]]; then sub=${COMP_WORDS[i]}; fi
  done

  case $prev in
    --logdir | -logdir)
      compopt -o filenames 2>/dev/null
      mapfile -t COMPREPLY < <(compgen -d -- "$cur")
      return ;;
    --output | -output)
      compopt -o filenames 2>/dev/null
      mapfile -t COMPREPLY < <(compgen -f -- "$cur")
      return ;;
    --project | -project)
      mapfile -t words < <(_ovk_names projects)
      _ovk_reply "${words[@]}"
      return ;;
    --format | -format) _ovk_reply csv jsonl; return ;;
    --agg | -agg) _ovk_reply latest min max; return ;;
    --filter | -filter | --sort | -sort | --metric | -metric | --port | -port | --host | -host | \
      --url | -url | --api-key | -api-key | --base-path | -base-path | --allow-host | -allow-host | \
      --token | -token) return ;;
  esac

  if [[ -z $cmd ]]; then
    if [[ $cur == -* ]]; then _ovk_reply --help --version; else
      _ovk_reply ls show diff export report importance serve tui cloud runs jobs workers
    fi
    return
  fi
  if [[ $cmd == cloud && -z $sub ]]; then
    _ovk_reply login logout status
    return
  fi
  if [[ $cur == -* ]]; then
    if [[ $cmd == cloud ]]; then cmd=$sub; fi
    _ovk_reply $(_ovk_options "$cmd")
    return
  fi
  case $cmd in
    show | diff | export | report)
      mapfile -t words < <(_ovk_names runs)
      _ovk_reply "${words[@]}" ;;
  esac
}

complete -F _ovk ovk
