# bash completion for folvanta: its commands and options.
_folvanta() {
  local current previous word command=""
  current=${COMP_WORDS[COMP_CWORD]}
  previous=${COMP_WORDS[COMP_CWORD - 1]}
  local commands="categories latest list search book downloads get library forget updates update epub"
  local settings="--site --ca-file --download-dir --proxy --config --no-prefetch --epub --epub-rar-7z --epub-chinese --library --no-library --retries --retry-wait-max --limit-rate --sleep-requests --jobs --json --help --version"

  for word in "${COMP_WORDS[@]:1:COMP_CWORD-1}"; do
    [[ $word == -- ]] && return 0
    if [[ -z $command && " $commands " == *" $word "* ]]; then command=$word; fi
  done

  if [[ $command == epub ]]; then
    case $previous in
      --title | --author | --description) return 0 ;;
      --chinese)
        COMPREPLY=($(compgen -W "s2t t2s s2tw tw2s s2hk hk2s s2twp tw2sp t2tw tw2t t2hk hk2t" -- "$current"))
        return 0
        ;;
      --split)
        COMPREPLY=($(compgen -W "volumes" -- "$current"))
        return 0
        ;;
    esac
    if [[ $current == -* ]]; then
      COMPREPLY=($(compgen -W "--title --author --description --output --chinese --split --cover --report --json --help" -- "$current"))
    else
      COMPREPLY=($(compgen -f -- "$current"))
    fi
    return 0
  fi

  case $previous in
    --epub-chinese)
      COMPREPLY=($(compgen -W "s2t t2s s2tw tw2s s2hk hk2s s2twp tw2sp t2tw tw2t t2hk hk2t" -- "$current"))
      return 0
      ;;
    --site | --proxy | --page | --entry | --retries | --retry-wait-max | --limit-rate | --sleep-requests | --jobs) return 0 ;;
    --ca-file | --config | --library)
      COMPREPLY=($(compgen -f -- "$current"))
      return 0
      ;;
    --download-dir)
      COMPREPLY=($(compgen -d -- "$current"))
      return 0
      ;;
    --batch-file)
      COMPREPLY=($(compgen -f -- "$current"))
      return 0
      ;;
  esac

  local options=$settings
  case $command in
    list | search) options+=" --page" ;;
    get) options+=" --entry --batch-file --skip-saved" ;;
    update) options+=" --all --force" ;;
  esac
  if [[ $current == -* ]]; then
    COMPREPLY=($(compgen -W "$options" -- "$current"))
  elif [[ -z $command ]]; then
    COMPREPLY=($(compgen -W "$commands" -- "$current"))
  fi
}
complete -F _folvanta folvanta
