# Thin wrapper over CMake. `make demo` and `make check` do their own set-up on a fresh machine.
BUILD      ?= build
BUILD_SAN  ?= build-sanitize
BUILD_FUZZ ?= build-fuzz
FUZZ_TIME  ?= 60
JOBS       ?= $(shell nproc 2>/dev/null || echo 2)
# The sanitizer build's compiler. g++ 12 gives each record of the undefined-behaviour checks (about
# 40,000 in a test batch) an address-sanitizer redzone and registers it at every start of a
# program: the build took 40 % more CPU, and each start of a test 60 % more, than with clang.
SAN_CXX    ?= clang++
CMAKE_GEN  := -G Ninja

.PHONY: all deps build programs build-sanitize demo check check-format check-layers test test-sanitize fuzz bench install clean

all: build

deps:
	@scripts/install-deps

$(BUILD)/build.ninja: | deps
	cmake -S . -B $(BUILD) $(CMAKE_GEN)

$(BUILD_SAN)/build.ninja: | deps
	cmake -S . -B $(BUILD_SAN) $(CMAKE_GEN) -DPLOVET_SANITIZE=ON -DCMAKE_CXX_COMPILER=$(SAN_CXX)

build: deps $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS)

# The two programs only, without the test binaries: what the demo and an install need.
programs: deps $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS) --target diduvoder talmeq-ostrel

build-sanitize: deps $(BUILD_SAN)/build.ninja
	cmake --build $(BUILD_SAN) -j $(JOBS)

# The main job: the tool on scratch repositories under build/, the workflows and then the
# discovery scans over a code-index daemon.
demo: programs
	@scripts/demo $(BUILD)
	@scripts/demo-discovery $(BUILD)

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

test-sanitize: build-sanitize
	ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
	  ctest --test-dir $(BUILD_SAN) --output-on-failure -j $(JOBS)

# The whole suite, in the normal build and in the sanitizer build.
check: check-format check-layers test test-sanitize

# Fails on C++ files whose layout differs from .clang-format, and lists them.
check-format: deps
	@scripts/check-format

# Fails on an include of the code-index tool that goes up its layers (src/talmeq_ostrel/LAYERS).
check-layers:
	@scripts/check-layers

# Fuzzes the daemon client's reply reading for FUZZ_TIME seconds (clang, libFuzzer, sanitizers).
fuzz:
	@scripts/install-deps
	cmake -S . -B $(BUILD_FUZZ) $(CMAKE_GEN) -DCMAKE_CXX_COMPILER=clang++ \
	  -DPLOVET_FUZZ=ON -DPLOVET_SANITIZE=ON -DPLOVET_TESTS=OFF
	cmake --build $(BUILD_FUZZ) -j $(JOBS) --target toolwire_reply_fuzz
	mkdir -p $(BUILD_FUZZ)/corpus/toolwire_reply
	$(BUILD_FUZZ)/toolwire_reply_fuzz -max_total_time=$(FUZZ_TIME) -max_len=65536 \
	  $(BUILD_FUZZ)/corpus/toolwire_reply fuzz/corpus/toolwire_reply

# Whole-process benchmarks: a stage run against git rev-parse, then talmeq-ostrel and the scans
# on generated trees of 5,000 and 12,000 files and on a copy of each git repository BENCH_REPOS
# names (paths, space-separated; none by default) (needs hyperfine and ripgrep; see README); ends
# with each measure beside its target.
BENCH_SIZES ?= 5000 12000
BENCH_REPOS ?=
bench: build
	@scripts/install-deps --bench
	cmake --build $(BUILD) --target bench_daemon_roundtrip bench_tools_once
	bench/stage-run $(BUILD)
	for t in $(BENCH_SIZES) $(BENCH_REPOS); do bench/run $(BUILD) $$t && bench/scan-all $(BUILD) $$t || exit 1; done
	bench/report $(BUILD)

# Installs diduvoder and talmeq-ostrel into PREFIX/bin (default: CMake's, /usr/local), stripped:
# about 9 MB each rather than about 30 MB with the line tables of the build.
install: programs
	cmake --install $(BUILD) --strip $(if $(PREFIX),--prefix $(PREFIX))

clean:
	rm -rf $(BUILD) $(BUILD_SAN) $(BUILD_FUZZ)
