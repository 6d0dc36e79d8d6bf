# The benchmarks' demo suites, made once and shared: sourced by the scripts
# beside it, which set $suite (the relcp-suite program) first.
today=16/12/2026

demo() {  # DIR INSTALMENTS
  if [ ! -f "$1/.pronto" ]; then
    # Someone else's folder, or one left half made: not ours to delete.
    [ -e "$1" ] && { echo "$1 existe sem o marcador .pronto; apague-a ou use -w" >&2; exit 1; }
    echo "gerando a suíte de demonstração $1 ($2 parcelas)..." >&2
    "$suite" demo "$1" --instalments "$2" --seed 7 --today $today >/dev/null
    touch "$1/.pronto"
  fi
}
