#!/bin/bash
# The sample BBS's Alt-F2: the last lines of the BBS log (CONFIG.RA's C:\RA*N.LOG, drive C: being
# the installation's directory). Waits for a key, so that the sysop can read them before the door
# redraws its screen.
bbs=$(cd "$(dirname "$0")/.." && pwd)
shopt -s nullglob
logs=("$bbs"/RA*.LOG)
if [ ${#logs[@]} -eq 0 ]; then
  echo "No BBS log in $bbs yet."
else
  for log in "${logs[@]}"; do
    echo "The last lines of $log:"
    tail -n 15 "$log"
  done
fi
echo
read -rsn1 -p "Press a key to go back to the door." _ || true
echo
