#!/usr/bin/env bash
# The checks of the install tests' scripts, sourced by them: each check names what failed and the
# script goes on, so one run reports every failed check; checks_done ends the script.
failures=0
check() {  # check <description> <command...>
  local what=$1
  shift
  if ! "$@"; then
    echo "FAILED: $what" >&2
    failures=$((failures + 1))
  fi
}

checks_done() {  # checks_done <what was checked>: exits 1 when a check failed
  if [ "$failures" -gt 0 ]; then
    echo "$failures failed checks" >&2
    exit 1
  fi
  echo "$1: every check passed"
}
