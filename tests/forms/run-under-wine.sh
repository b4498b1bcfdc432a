#!/bin/sh
# Runs one form test program under Wine (its environment comes from CTest):
#   run-under-wine.sh PROGRAM.exe
# Wine hands a Windows program neither QT_QPA_PLATFORM nor, for these Qt programs, a standard
# output that reaches CTest, so the platform is given on the command line and the test log goes
# to a file that is shown afterwards.
log="$(mktemp -t quorvane-form-test.XXXXXX)"
status=0
wine "$1" -platform offscreen -o "$log,txt" || status=$?
cat "$log"
rm -f "$log"
exit "$status"
