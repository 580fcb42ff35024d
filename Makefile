# The two commands of the project: `make run` and `make test`. Both do all set-up first.
JOBS      ?= $(shell nproc)
GENERATOR := -G Ninja
ASAN_DIR  := build/asan
TSAN_DIR  := build/tsan
REL_DIR   := build/release
CTEST_ARGS ?=

.PHONY: all deps run release-application test test-asan test-tsan bench build-release clean

all: build-release

deps:
	@scripts/install-deps

# The ASan tree is built with clang (the other trees with the default compiler, gcc): its
# warnings then stop the test build, so the code scripts/fuzz builds with clang stays buildable.
# The Makefile is a prerequisite so that an existing tree takes up a change of compiler.
$(ASAN_DIR)/build.ninja: CMakeLists.txt Makefile | deps
	cmake -S . -B $(ASAN_DIR) $(GENERATOR) -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
	      -DCMAKE_BUILD_TYPE=Debug -DZP_SANITIZE=address -DCMAKE_CXX_FLAGS_DEBUG="-g1 -O1" -DZP_BUILD_BENCH=OFF
	@touch $@

$(TSAN_DIR)/build.ninja: CMakeLists.txt | deps
	cmake -S . -B $(TSAN_DIR) $(GENERATOR) -DCMAKE_BUILD_TYPE=Debug -DZP_SANITIZE=thread \
	      -DCMAKE_CXX_FLAGS_DEBUG="-g1 -O1" -DZP_BUILD_BENCH=OFF -DZP_BUILD_FUZZ=OFF

$(REL_DIR)/build.ninja: CMakeLists.txt | deps
	cmake -S . -B $(REL_DIR) $(GENERATOR) -DCMAKE_BUILD_TYPE=Release -DZP_BUILD_TESTS=OFF -DZP_BUILD_FUZZ=OFF

# Every test under AddressSanitizer + UBSan, then the concurrency tests under ThreadSanitizer.
test: test-asan test-tsan

test-asan: deps $(ASAN_DIR)/build.ninja
	cmake --build $(ASAN_DIR) -j $(JOBS)
	cd $(ASAN_DIR) && ctest --output-on-failure -j $(JOBS) $(CTEST_ARGS)

# Only the concurrency tests run under ThreadSanitizer, so only they (and what they start) are built.
test-tsan: deps $(TSAN_DIR)/build.ninja
	cmake --build $(TSAN_DIR) -j $(JOBS) --target zp_threads_tests
	cd $(TSAN_DIR) && TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
	    ctest --output-on-failure -j $(JOBS) -L threads $(CTEST_ARGS)

build-release: deps $(REL_DIR)/build.ninja
	cmake --build $(REL_DIR) -j $(JOBS)

# Builds the application alone (with its resources: all scripts/run starts), then starts it
# (scripts/run): against the local service rig unless the vendor's service addresses are
# configured. `make run RUN_ARGS=--rig-only` keeps only the rig up, and needs no application;
# Ctrl+C is how that ends. The recipe's shell outlives the Ctrl+C (its trap) to see the script's
# status, 130: so make reports no error.
RUN_ARGS ?=
# Without a display (and not --rig-only) `make run` says so in one line and stops. While another
# run is up, it sets up and builds nothing: the running window comes to the front, the script
# says so, and that is all. Both are asked before any prerequisite is made.
ifneq ($(filter run,$(MAKECMDGOALS)),)
RUN_MISSING_DISPLAY := $(shell scripts/run --check-display $(RUN_ARGS))
ifneq ($(RUN_MISSING_DISPLAY),)
$(error $(RUN_MISSING_DISPLAY))
endif
RUN_REFUSED := $(filter 0,$(shell scripts/run --already-running $(RUN_ARGS) >&2; echo $$?))
endif
run: $(if $(RUN_REFUSED),,deps $(if $(filter --rig-only,$(RUN_ARGS)),,release-application))
	@$(if $(RUN_REFUSED),:,trap : INT; scripts/run $(RUN_ARGS) || { status=$$?; [ $$status -eq 130 ] || exit $$status; })

release-application: $(REL_DIR)/build.ninja
	cmake --build $(REL_DIR) -j $(JOBS) --target ZarnPellucor

bench: build-release
	@for b in $(REL_DIR)/bench/bench_*; do [ -x "$$b" ] && echo "== $$b" && "$$b"; done; true

clean:
	rm -rf build
