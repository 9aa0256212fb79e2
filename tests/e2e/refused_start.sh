#!/usr/bin/env bash
# An option the program cannot honour ends it with status 2 before anything
# is shown, and the outputs named beside it keep what they held.
source "$(dirname "$0")/tmux_helpers.bash"

use_fixture
cd "$WORK"
for refused in "--audio no-such-device" "--chip opl2board:/dev/no-such-board"; do
    echo "earlier log" >ports.log
    echo "earlier capture" >session.dro
    set +e
    # shellcheck disable=SC2086
    SDL_AUDIODRIVER=dummy "$BINARY" $refused --port-log ports.log --capture session.dro </dev/null >/dev/null 2>err
    status=$?
    set -e
    [ "$status" = 2 ] || fail "$refused: status $status: $(cat err)"
    [ "$(cat ports.log)" = "earlier log" ] || fail "$refused: the port log was written over"
    [ "$(cat session.dro)" = "earlier capture" ] || fail "$refused: the capture was written over"
done
exit 0
