# Shared by the console end-to-end scripts (sourced, with the program under
# test as $calc): check runs it and compares standard output, standard error
# and exit status exactly; finish prints the tally and gives the status.
failures=0
passes=0
err_file=$(mktemp)
trap 'rm -f "$err_file"' EXIT

# check NAME EXPECTED_STATUS EXPECTED_STDOUT EXPECTED_STDERR -- ARGS...
check() {
  local name=$1 status=$2 out=$3 err=$4
  shift 5
  local got_out got_err got_status
  got_out=$("$calc" "$@" 2>"$err_file"; printf x)
  got_status=$(
    "$calc" "$@" >/dev/null 2>&1
    echo $?
  )
  got_err=$(cat "$err_file"; printf x)
  got_out=${got_out%x}
  got_err=${got_err%x}
  if [ "$got_out" == "$out" ] && [ "$got_err" == "$err" ] && [ "$got_status" == "$status" ]; then
    passes=$((passes + 1))
  else
    failures=$((failures + 1))
    echo "FAIL $name: status $got_status"
    echo "  stdout: $(printf %q "$got_out")"
    echo "  stderr: $(printf %q "$got_err")"
  fi
}

# finish LABEL
finish() {
  echo "$1: $passes passed, $failures failed"
  [ "$failures" -eq 0 ]
}
