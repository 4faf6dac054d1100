#!/usr/bin/env bash
# Installs what is missing, builds, and then runs the host application or the test suite.
#   tools/setup.sh run [app options]   build and start nvrplayback
#   tools/setup.sh test                build and run every test
#   tools/setup.sh testnvr [DIR...]    build and start the test NVR (ONVIF on 127.0.0.1)
# ZEL_QT6=1 builds against Qt 6 instead of Qt 5; ZEL_SANITIZE=address (with undefined
# behaviour) or ZEL_SANITIZE=thread builds with sanitizers. Works as root or through sudo.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
mode=${1:-run}
[ $# -gt 0 ] && shift

if [ "${ZEL_QT6:-0}" = 1 ]; then
    qt_packages="qt6-base-dev qt6-tools-dev qt6-tools-dev-tools qt6-l10n-tools qt6-translations-l10n libgl-dev libqt6sql6-sqlite"
    build_dir="$here/build-qt6"
    cmake_qt="-DZEL_QT6=ON"
else
    qt_packages="qtbase5-dev qttools5-dev qttools5-dev-tools qttranslations5-l10n libqt5sql5-sqlite"
    build_dir="$here/build"
    cmake_qt="-DZEL_QT6=OFF"
fi
sanitize=${ZEL_SANITIZE:-}
if [ -n "$sanitize" ]; then
    build_dir="$build_dir-$sanitize"
    supp="$here/tests/sanitizers"
    # Full unwinding, so that leaks in system libraries built without frame pointers show
    # their library and the suppressions can name it.
    export ASAN_OPTIONS="detect_leaks=1:fast_unwind_on_malloc=0"
    export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
    export LSAN_OPTIONS="suppressions=$supp/lsan.supp:print_suppressions=0"
    # The toolkit is not instrumented: its own locking is invisible to the thread sanitizer,
    # so only accesses from instrumented (project) code are checked.
    export TSAN_OPTIONS="suppressions=$supp/tsan.supp:ignore_noninstrumented_modules=1:halt_on_error=1:second_deadlock_stack=1"
    # GLib's slice allocator hands memory from thread to thread through locks the sanitizer
    # does not see (the media buffers among it); plain malloc it sees.
    if [ "$sanitize" = thread ]; then
        export G_SLICE=always-malloc
    fi
fi
# GStreamer: the libraries to build against, the plug-ins that play (base, good, bad, libav),
# timeoverlay (x), the H.264 encoder the tests and benchmarks make clips with (ugly) and the
# RTSP server library the test NVR replays through.
gst_packages="libgstreamer1.0-dev libgstreamer-plugins-base1.0-dev libgstrtspserver-1.0-dev gstreamer1.0-plugins-base
    gstreamer1.0-plugins-good gstreamer1.0-plugins-bad gstreamer1.0-plugins-ugly gstreamer1.0-libav
    gstreamer1.0-x"
packages="cmake ninja-build g++ pkg-config libbenchmark-dev libsqlite3-dev libssl-dev xvfb xauth $qt_packages $gst_packages"

missing=""
for p in $packages; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
if [ -n "$missing" ]; then
    echo "Installing:$missing"
    sudo_cmd=""
    [ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
    $sudo_cmd apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq --no-install-recommends $missing
fi

jobs=$(nproc 2>/dev/null || echo 2)
[ "$jobs" -gt 4 ] && jobs=4
cmake -S "$here" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo $cmake_qt \
    -DZEL_SANITIZE="$sanitize"
cmake --build "$build_dir" -j "$jobs"

case "$mode" in
run)
    exec "$build_dir/app/nvrplayback" "$@"
    ;;
testnvr)
    exec "$build_dir/testnvr/testnvr" "$@"
    ;;
test)
    cd "$build_dir"
    QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j "$jobs"
    ;;
*)
    echo "usage: $0 run|test|testnvr" >&2
    exit 2
    ;;
esac
