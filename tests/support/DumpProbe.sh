#!/bin/sh
# Stands in for the dump tool beside the updater. Appends to "<its own path>.args" the mode of
# the option file it was given ("mode=600"), then its command line as the system shows it to
# every user (/proc), one argument a line, then an empty line; then runs the real tool from
# PATH with the same arguments.
record="$0.args"
mode=
for arg in "$@"; do
  case "$arg" in
    --defaults-extra-file=*) mode=$(stat -c %a "${arg#--defaults-extra-file=}") ;;
  esac
done
{
  echo "mode=$mode"
  tr '\0' '\n' < /proc/$$/cmdline
  echo
} >> "$record"
exec mysqldump "$@"
