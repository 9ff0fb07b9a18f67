# Pendrova: build, run, test.
BUILD_DIR   ?= build
BENCH_DIR   ?= build-bench
ASAN_DIR    ?= build-asan
TSAN_DIR    ?= build-tsan
# The tests `make check-tsan` runs under ThreadSanitizer: the test programs, and for each its
# gtest filter of the code that runs threads of its own.
TSAN_TARGETS ?= test_map test_loading test_timeviews
TSAN_TESTS_test_map ?= WindLayerThreadTest.*:WindLayerTest.*:BlockDownloadTest.*:DrawDataCache.LargeTracksScaledSideBySide*
TSAN_TESTS_test_loading ?= LoaderMbstudyChunked*:LoaderMbstudyEobs*:LoaderMbstudyFrame*:StudyAssembly*:*ReadingAhead*
TSAN_TESTS_test_timeviews ?= TimeHubTest.TheCurrentTimeIsReadSafelyFromAnotherThread:EventPaintPanel.PaintsThePixelsOfSamplingEveryColumnAfresh
FUZZ_DIR    ?= build-fuzz
# Seconds each fuzz target runs in `make fuzz`; FUZZ_TARGETS picks some of them.
FUZZ_TIME   ?= 60
FUZZ_TARGETS ?=
JOBS        ?= $(shell nproc)
# Extra arguments of every benchmark program in `make bench`, e.g. --benchmark_min_time=0.1
BENCH_ARGS  ?=
CMAKE_FLAGS ?=

.PHONY: all deps configure build test run bench check-asan check-tsan fuzz clean

all: build

deps:
	@bash scripts/install-deps.sh

$(BUILD_DIR)/build.ninja:
	cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS)

configure: deps $(BUILD_DIR)/build.ninja

build: configure
	cmake --build $(BUILD_DIR) -j $(JOBS)

test: build
	cd $(BUILD_DIR) && QT_QPA_PLATFORM=offscreen QT_QUICK_BACKEND=software \
	  ctest --output-on-failure -j $(JOBS)

run: build
	exec $(BUILD_DIR)/bin/pendrova $(ARGS)

bench: deps
	cmake -S . -B $(BENCH_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release \
	  -DPENDROVA_BUILD_TESTS=OFF -DPENDROVA_BUILD_BENCH=ON
	cmake --build $(BENCH_DIR) -j $(JOBS)
	@# Results on standard output; the programs' traces go to one log file per benchmark.
	@set -e; mkdir -p $(BENCH_DIR)/logs; for b in $(BENCH_DIR)/bench/bench_*; do \
	  [ -f "$$b" ] && [ -x "$$b" ] || continue; \
	  log=$(BENCH_DIR)/logs/$$(basename "$$b").stderr; echo "== $$b (traces in $$log)"; \
	  QT_QPA_PLATFORM=offscreen QT_QUICK_BACKEND=software "$$b" $(BENCH_ARGS) 2> "$$log" || \
	    { tail -n 20 "$$log"; echo "$$b failed"; exit 1; }; \
	done

check-asan: deps
	cmake -S . -B $(ASAN_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DPENDROVA_SANITIZE=ON
	# Build-time tools (the picture generator) run sanitized too; Qt's own leaks at exit
	# must not fail the build.
	ASAN_OPTIONS=detect_leaks=0 cmake --build $(ASAN_DIR) -j $(JOBS)
	cd $(ASAN_DIR) && QT_QPA_PLATFORM=offscreen QT_QUICK_BACKEND=software \
	  ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1 \
	  ctest --output-on-failure -j $(JOBS)

# Only the chosen test program is built: Qt itself is not instrumented, so its own
# synchronisation is invisible to the sanitizer (scripts/tsan.supp names those reports).
check-tsan: deps
	cmake -S . -B $(TSAN_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DPENDROVA_SANITIZE_THREAD=ON
	cmake --build $(TSAN_DIR) -j $(JOBS) --target $(TSAN_TARGETS)
	$(foreach t,$(TSAN_TARGETS),cd $(TSAN_DIR) && QT_QPA_PLATFORM=offscreen QT_QUICK_BACKEND=software \
	  TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$(CURDIR)/scripts/tsan.supp" \
	  bin/$(t) --gtest_filter='$(TSAN_TESTS_$(t))' && cd $(CURDIR) && ) true

# libFuzzer targets of the file readers (clang, ASan + UBSan), each run for FUZZ_TIME seconds.
# New interesting inputs go to $(FUZZ_DIR)/corpus/<target>, crashes to $(FUZZ_DIR)/artifacts/<target>;
# the committed seeds in fuzz/corpus/<target> are only read.
fuzz:
	@bash scripts/install-deps.sh --fuzz
	cmake -S fuzz -B $(FUZZ_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
	ASAN_OPTIONS=detect_leaks=0 cmake --build $(FUZZ_DIR) -j $(JOBS)
	@set -e; targets="$(FUZZ_TARGETS)"; \
	[ -n "$$targets" ] || targets=$$(cd $(FUZZ_DIR)/bin && ls fuzz_*); \
	for t in $$targets; do \
	  mkdir -p $(FUZZ_DIR)/corpus/$$t $(FUZZ_DIR)/artifacts/$$t; \
	  echo "== $$t ($(FUZZ_TIME) s)"; \
	  UBSAN_OPTIONS=print_stacktrace=1 $(FUZZ_DIR)/bin/$$t -max_total_time=$(FUZZ_TIME) -timeout=10 \
	    -close_fd_mask=3 -print_final_stats=1 -artifact_prefix=$(FUZZ_DIR)/artifacts/$$t/ \
	    $(FUZZ_DIR)/corpus/$$t fuzz/corpus/$$t; \
	done

clean:
	rm -rf $(BUILD_DIR) $(BENCH_DIR) $(ASAN_DIR) $(TSAN_DIR) $(FUZZ_DIR)
