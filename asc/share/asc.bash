# bash completion for asc. The commands and their options are read from asc's
# own help texts, so that completion knows what the installed asc knows.

_asc_words_after() {
  # The lines of help text $2 after the heading $1, each line's first word.
  printf '%s\n' "$2" | awk -v heading="$1" '$0 == heading { listed = 1; next } listed && /^[^ ]/ { listed = 0 }
    listed && /^  [^ ]/ { print $1 }'
}

_asc() {
  local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]} asc=${COMP_WORDS[0]} command="" i
  for ((i = 1; i < COMP_CWORD; i++)); do
    case ${COMP_WORDS[i]} in
      -*) ;;
      *) command=${COMP_WORDS[i]}; break ;;
    esac
  done
  if [[ -z $command ]]; then
    if [[ $cur == -* ]]; then
      COMPREPLY=($(compgen -W "--help --version" -- "$cur"))
    else
      COMPREPLY=($(compgen -W "$(_asc_words_after "Subcommands:" "$("$asc" --help 2>/dev/null)")" -- "$cur"))
    fi
    return
  fi
  case $prev in
    --eol) COMPREPLY=($(compgen -W "auto crlf lf cr" -- "$cur")); return ;;
    --to-eol) COMPREPLY=($(compgen -W "crlf lf cr" -- "$cur")); return ;;
  esac
  if [[ $cur == -* ]]; then
    local options
    options=$(_asc_words_after "Options:" "$("$asc" "$command" --help 2>/dev/null)" | tr ',' '\n')
    COMPREPLY=($(compgen -W "$options" -- "$cur"))
  else
    COMPREPLY=($(compgen -f -- "$cur"))
  fi
}

complete -o filenames -F _asc asc
