#!/usr/bin/env bash
# Checks that no object of the project's own Windows build starts a thread,
# sleeps or waits through the posix thread layer (std::thread and its kin),
# and that no product object locks through it either. Test objects may
# reference the posix mutex through GoogleTest's inline headers.
# Usage: windows_native_threads.sh <build-windows folder>
set -euo pipefail
build=$1
nm=${NM:-i686-w64-mingw32-nm}

everywhere='std::thread|std::this_thread|std::condition_variable|pthread_create|pthread_cond_|nanosleep'
product_too='pthread_mutex_'

mapfile -t objects < <(find "$build" -name '*.obj' -not -path '*/googletest/*' | sort)
[ ${#objects[@]} -gt 0 ] || { echo "FAIL: no objects under $build" >&2; exit 1; }

found=0
for object in "${objects[@]}"; do
  pattern=$everywhere
  [[ $object == */tests/* ]] || pattern="$everywhere|$product_too"
  if hits=$("$nm" -C -u "$object" | grep -E "$pattern"); then
    echo "FAIL: ${object#"$build"/} references:" >&2
    sed 's/^/    /' <<<"$hits" >&2
    found=1
  fi
done
[ "$found" -eq 0 ] || exit 1
echo "windows native threads: ${#objects[@]} objects, none through the posix thread layer: good"
