# make run   - install what the window needs, build the window program, start it
# make test  - install what is missing, build everything, run every test
#              (TEST_FLAGS: more ctest arguments, e.g. TEST_FLAGS='-LE install';
#              UNITY=ON: a unity build, as in CI)
# make test-sanitize - the tests again under AddressSanitizer and UBSan
# make test-thread - the engine, command-line and window tests under ThreadSanitizer
# make install [PREFIX=/usr/local] [DESTDIR=] - a Release build, installed
# make deb   - a Debian package of the Release build (built once, reused), into build/
# make install-check - the Release build installed, packaged, validated and run by lintian
# make cli-without-qt - sundrel-cli built with Qt hidden from CMake; it must load no Qt
# make fuzz  - the libFuzzer harnesses of fuzz/, built with clang, FUZZ_SECONDS each

BUILD ?= build
SANITIZE_BUILD ?= build-sanitize
THREAD_BUILD ?= build-thread
RELEASE_BUILD ?= build-release
CLI_BUILD ?= build-cli
FUZZ_BUILD ?= build-fuzz
FUZZ_CXX ?= clang++
FUZZ_SECONDS ?= 60
JOBS ?= $(shell nproc)
TEST_FLAGS ?=
# build/ compiles one source at a time, so that an edit recompiles its file alone and
# each test source is seen to compile on its own; CI, which builds it once, asks for a
# unity build (UNITY=ON).
UNITY ?= OFF
# The sanitizer and fuzzing trees are built to run the tests once, not to be edited in:
# unity builds, a batch of sources to one compiler run, compile in about a third of the
# time. No benchmarks and no tests of files of several GiB (skipped there as too slow).
# The sanitizer trees' debug information is -g1: functions, inlined calls and lines, all
# that a sanitizer's report shows, without the variables (a quarter of the compiling).
checking_tree_settings := -DCMAKE_UNITY_BUILD=ON -DSUNDREL_BUILD_BENCH=OFF \
	-DSUNDREL_BUILD_LARGE_TESTS=OFF
# ccache, where installed, for the two Release trees: the command line built with Qt
# hidden compiles the very commands the Release build did, and takes its objects from
# the cache. A cache that is empty (a fresh machine) or absent only costs the time.
CCACHE ?= $(shell command -v ccache)
release_launcher := -DCMAKE_CXX_COMPILER_LAUNCHER=$(CCACHE)
export CCACHE_BASEDIR ?= $(CURDIR)
PREFIX ?= /usr/local
DESTDIR ?=
# Warnings as errors: on for our own builds, off for a Release build unless asked for.
WERROR ?= OFF
release_settings :=
ifneq ($(or $(filter-out file default,$(origin WERROR)),$(if $(wildcard $(RELEASE_BUILD)/CMakeCache.txt),,new)),)
release_settings += -DSUNDREL_WERROR=$(WERROR)
endif
ifneq ($(or $(filter-out file default,$(origin PREFIX)),$(if $(wildcard $(RELEASE_BUILD)/CMakeCache.txt),,new)),)
release_settings += -DCMAKE_INSTALL_PREFIX=$(PREFIX)
endif

.PHONY: all deps configure build run test test-sanitize test-thread release install install-check deb \
	cli-without-qt fuzz bench clean

all: build

# Each target installs only what its purpose needs (see scripts/install-deps).
deps:
	@./scripts/install-deps

configure:
	@./scripts/install-deps build app test package bench
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSUNDREL_WERROR=ON \
		-DSUNDREL_BUILD_APP=ON -DSUNDREL_BUILD_TESTS=ON -DCMAKE_UNITY_BUILD=$(UNITY) >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

# Building and running the window needs neither the test tools nor the test build.
run:
	@./scripts/install-deps build app
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSUNDREL_WERROR=ON \
		-DSUNDREL_BUILD_APP=ON -DSUNDREL_BUILD_TESTS=OFF -DCMAKE_UNITY_BUILD=$(UNITY) >/dev/null
	@cmake --build $(BUILD) -j $(JOBS) --target sundrel
	@$(BUILD)/app/sundrel

test: build
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS) $(TEST_FLAGS)

test-sanitize:
	@./scripts/install-deps build app test package
	@cmake -S . -B $(SANITIZE_BUILD) -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-g1 \
		-DSUNDREL_SANITIZE=ON -DSUNDREL_WERROR=ON $(checking_tree_settings) >/dev/null
	@cmake --build $(SANITIZE_BUILD) -j $(JOBS)
	@cd $(SANITIZE_BUILD) && ctest --output-on-failure -j $(JOBS) -LE large

# Every hand-off between threads under ThreadSanitizer. Its suppressions file names only
# third-party code it can't see into; TSAN_OPTIONS is read by the test programs and by
# the command-line program they start.
test-thread:
	@./scripts/install-deps build app test
	@cmake -S . -B $(THREAD_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
		-DCMAKE_CXX_FLAGS_RELWITHDEBINFO='-O2 -g1 -DNDEBUG' -DSUNDREL_THREAD_SANITIZE=ON \
		-DSUNDREL_WERROR=ON $(checking_tree_settings) >/dev/null
	@cmake --build $(THREAD_BUILD) -j $(JOBS)
	@cd $(THREAD_BUILD) && TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 \
		suppressions=$(CURDIR)/tests/thread-sanitizer.supp" \
		ctest --output-on-failure -j $(JOBS) -LE large \
		-E '^app_end_to_end$$'

# A release build already configured keeps its settings unless WERROR or PREFIX is
# given: `make install-check` then `make deb` build it once.
release:
	@./scripts/install-deps build app
	@cmake -S . -B $(RELEASE_BUILD) -DCMAKE_BUILD_TYPE=Release -DSUNDREL_BUILD_TESTS=OFF \
		-DSUNDREL_BUILD_APP=ON $(release_launcher) $(release_settings) >/dev/null
	@cmake --build $(RELEASE_BUILD) -j $(JOBS)

install: release
	@DESTDIR="$(DESTDIR)" cmake --install $(RELEASE_BUILD) --prefix "$(PREFIX)"

# CI: the Release build with warnings as errors, installed into scratch roots and checked;
# its package unpacked, opened through xdg-open under several desktops, and run by lintian.
install-check:
	@$(MAKE) --no-print-directory release WERROR=ON
	@./scripts/install-deps package
	@tests/install/check-install.sh $(RELEASE_BUILD)
	@tests/install/check-deb.sh $(RELEASE_BUILD) --lintian

deb: release
	@./scripts/install-deps package
	@cpack --config $(RELEASE_BUILD)/CPackConfig.cmake -G DEB -B $(BUILD) >/dev/null
	@ls $(BUILD)/*.deb

# The command line needs no Qt: CMake with Qt hidden from it configures and builds
# sundrel-cli, which then loads no Qt. After `make release` (as in CI) every object
# comes from the cache, so this costs the link.
cli-without-qt:
	@./scripts/install-deps build cache
	@cmake -S . -B $(CLI_BUILD) -DCMAKE_BUILD_TYPE=Release -DSUNDREL_BUILD_APP=OFF \
		-DSUNDREL_BUILD_TESTS=OFF -DSUNDREL_WERROR=ON -DCMAKE_DISABLE_FIND_PACKAGE_Qt6=ON \
		$(release_launcher) >/dev/null
	@cmake --build $(CLI_BUILD) -j $(JOBS) --target sundrel-cli
	@tests/install/check-cli-links.sh $(CLI_BUILD)/cli/sundrel-cli
	@! cmp -s $(CLI_BUILD)/cli/sundrel-cli $(RELEASE_BUILD)/cli/sundrel-cli || \
		echo "sundrel-cli with Qt hidden: the same bytes as the Release build's"

fuzz:
	@./scripts/install-deps build fuzz
	@cmake -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=$(FUZZ_CXX) \
		-DSUNDREL_FUZZ=ON -DSUNDREL_BUILD_APP=OFF -DSUNDREL_BUILD_TESTS=OFF \
		-DSUNDREL_WERROR=ON -DCMAKE_UNITY_BUILD=ON >/dev/null
	@cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzzers
	@fuzz/run-fuzzers $(FUZZ_BUILD) $(FUZZ_SECONDS)

bench: build
	@BUILD=$(BUILD) bench/goals

clean:
	@rm -rf $(BUILD) $(SANITIZE_BUILD) $(THREAD_BUILD) $(RELEASE_BUILD) $(CLI_BUILD) $(FUZZ_BUILD)
