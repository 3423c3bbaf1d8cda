#!/bin/sh
# Stands in for the dump tool beside the updater. Appends to "<its own path>.args" the mode of
# the option file it was given ("mode=600"), then its command line as the system shows it to
# every user (/proc), one argument a line, then an empty line; then runs the real tool from
# PATH with the same arguments.
# Faults, each for the database named in its variable (the last argument):
# DUMP_PROBE_DISK_FULL: the dump stops after its first bytes as on a full disk, with the tool's
#   message on standard error and its exit status 2;
# DUMP_PROBE_NO_END: the dump ends with 0 but without its last line.
record="$0.args"
mode=
database=
for arg in "$@"; do
  case "$arg" in
    --defaults-extra-file=*) mode=$(stat -c %a "${arg#--defaults-extra-file=}") ;;
  esac
  database=$arg
done
{
  echo "mode=$mode"
  tr '\0' '\n' < /proc/$$/cmdline
  echo
} >> "$record"
if [ -n "$DUMP_PROBE_DISK_FULL" ] && [ "$database" = "$DUMP_PROBE_DISK_FULL" ]; then
  mysqldump "$@" | head -c 300
  echo "mysqldump: Got errno 28 on write" >&2
  exit 2
fi
if [ -n "$DUMP_PROBE_NO_END" ] && [ "$database" = "$DUMP_PROBE_NO_END" ]; then
  mysqldump "$@" | sed '$d'
  exit 0
fi
exec mysqldump "$@"
