# Thin wrapper over CMake/Ninja. `make run` builds everything and runs the
# example program; `make check` builds and runs every test in a normal build,
# runs the fuzz targets briefly over their seed corpora (`make fuzz-smoke`),
# then runs every test again under AddressSanitizer and
# UndefinedBehaviorSanitizer, so that the run closes with the test summary.

JOBS   ?= $(shell nproc)
BUILD  ?= build
ASAN   ?= build-asan
FUZZ   ?= build-fuzz
FUZZ_SECONDS ?= 60
CMAKE_FLAGS ?=

.PHONY: all deps build build-asan run check test test-asan fuzz-smoke bench clean

all: build

deps:
	@bash scripts/install-deps.sh

build: deps
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS)

build-asan: deps
	cmake -S . -B $(ASAN) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKV_SANITIZE=ON -DKV_BENCH=OFF $(CMAKE_FLAGS)
	cmake --build $(ASAN) -j $(JOBS)

run: build
	@bash scripts/run-main.sh $(BUILD)

test: build
	cd $(BUILD) && ctest -j $(JOBS) --output-on-failure --timeout 600

test-asan: build-asan
	cd $(ASAN) && ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest -j $(JOBS) --output-on-failure --timeout 900

# The fuzz targets, built with clang, each run for FUZZ_SECONDS over a copy of
# its committed seed corpus (new inputs go to the copy, never the tree).
fuzz-smoke: deps
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKV_FUZZ=ON \
	  -DKV_TESTS=OFF -DKV_BENCH=OFF $(CMAKE_FLAGS)
	cmake --build $(FUZZ) -j $(JOBS) --target fuzz_query_items fuzz_query_ast
	for t in items ast; do \
	  rm -rf $(FUZZ)/corpus-$$t && mkdir -p $(FUZZ)/corpus-$$t && cp fuzz/query/$$t/corpus/* $(FUZZ)/corpus-$$t/ && \
	  ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	    $(FUZZ)/fuzz/fuzz_query_$$t -max_total_time=$(FUZZ_SECONDS) -max_len=256 -print_final_stats=1 \
	    $(FUZZ)/corpus-$$t || exit 1; \
	done

check: test fuzz-smoke test-asan

bench: build
	@for b in $(BUILD)/bench/bench_*; do [ -x "$$b" ] && echo "== $$b" && "$$b"; done

clean:
	rm -rf $(BUILD) $(ASAN) $(FUZZ)
