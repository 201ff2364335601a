#!/usr/bin/env bash
# Each make target asks scripts/install-deps only for what its purpose needs: the window
# (`make run`) gets no test, fuzzing or benchmark tools, and the command line builds
# without Qt.
#   check-deps.sh SOURCE_DIR
set -u
source_dir=$(realpath "$1")
cd "$source_dir" || exit 1
fail() { echo "FAIL: $*"; exit 1; }

purposes=$(make -n run 2>/dev/null | sed -n 's|^\./scripts/install-deps ||p')
[[ "$purposes" == "build app" ]] || fail "make run asks install-deps for '$purposes'"
for target in test release fuzz; do
    make -n "$target" 2>/dev/null | grep -q '^\./scripts/install-deps ' ||
        fail "make $target installs nothing"
done

run_packages=$(./scripts/install-deps --list build app) || fail "install-deps --list failed"
for unwanted in clang libclang-rt-14-dev xvfb xdotool libbenchmark-dev libgtest-dev lintian; do
    grep -qx "$unwanted" <<<"$run_packages" && fail "make run would install $unwanted"
done
grep -qx qt6-base-dev <<<"$run_packages" || fail "make run would not install Qt"
grep -qi 'qt6' <<<"$(./scripts/install-deps --list build)" && fail "the build purpose installs Qt"
./scripts/install-deps --list nonsense >/dev/null 2>&1 && fail "an unknown purpose is accepted"
echo "PASS: make run installs $(wc -l <<<"$run_packages") packages, none for tests, fuzzing or benchmarks"
