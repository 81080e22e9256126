# The build that scripts/test and scripts/demo share: one configuration, so
# that whichever runs second reuses what the first compiled. Source this
# file, then call build_tree.

# build_tree FOLDER [TARGET...] : configures FOLDER and builds the targets,
# or everything. The benchmarks' helpers are in it, so that a change below
# them cannot leave them unbuildable until the next measurement. Line
# tables only (-g1): a backtrace still names files and lines, and full
# debug information would cost a quarter of the build's time.
build_tree() {
  local folder=$1 top
  shift
  top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
  cmake -S "$top" -B "$folder" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSTAVRIX_BUILD_BENCH=ON \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" >/dev/null
  local targets=()
  [ $# -eq 0 ] || targets=(--target "$@")
  cmake --build "$folder" -j "$(nproc)" "${targets[@]}"
}
