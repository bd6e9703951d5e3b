# `make fuzz`: the libFuzzer targets of tests/fuzz,
# built by clang in $(FUZZ_BUILD) with the run-time instrumented for coverage,
# AddressSanitizer and UndefinedBehaviorSanitizer, each run for a bounded time
# from its committed seeds.  New inputs go to $(FUZZ_BUILD)/corpus, crashes to
# $(FUZZ_BUILD)/artifacts; any crash fails the target.
#   make fuzz FUZZ_SECONDS=600     a longer run (seconds per target)
#   make fuzz FUZZ_RUNS=20000      a fixed number of inputs per target from a
#                                  fixed seed, whatever the machine's speed:
#                                  the same inputs every time (what CI runs)
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 20
FUZZ_RUNS ?=
FUZZ_LIMIT := $(if $(FUZZ_RUNS),-runs=$(FUZZ_RUNS) -seed=1,-max_total_time=$(FUZZ_SECONDS))
FUZZ_CC ?= clang-14
FUZZ_CXX ?= clang++-14
FUZZ_SAN := -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer
FUZZ_FLAGS := -fsanitize=fuzzer-no-link $(FUZZ_SAN)
FUZZ_TARGETS := environ editing binary_to_decimal quadfmt_parse decimal_to_binary from_chars
FUZZ_ENV := ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1 \
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

.PHONY: fuzz fuzz-build

$(FUZZ_BUILD)/CMakeCache.txt:
	@sh tools/install-deps.sh clang
	cmake -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DCMAKE_C_COMPILER=$(FUZZ_CC) -DCMAKE_CXX_COMPILER=$(FUZZ_CXX) \
	  -DCMAKE_C_FLAGS="$(FUZZ_FLAGS)" -DCMAKE_CXX_FLAGS="$(FUZZ_FLAGS)" \
	  -DCMAKE_EXE_LINKER_FLAGS="$(FUZZ_SAN)" \
	  -DQUADLIST_STATIC_PROGRAMS=OFF -DQUADLIST_FUZZ=ON -DQUADLIST_SANITIZED=ON

fuzz-build: $(FUZZ_BUILD)/CMakeCache.txt
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target $(addprefix fuzz_,$(FUZZ_TARGETS))

fuzz: fuzz-build
	@mkdir -p $(FUZZ_BUILD)/artifacts
	@set -e; for t in $(FUZZ_TARGETS); do \
	  mkdir -p $(FUZZ_BUILD)/corpus/$$t; \
	  echo "== fuzz_$$t: $(if $(FUZZ_RUNS),$(FUZZ_RUNS) runs,$(FUZZ_SECONDS) s)"; \
	  env $(FUZZ_ENV) $(FUZZ_BUILD)/bin/fuzz_$$t $(FUZZ_LIMIT) -timeout=10 \
	    -print_final_stats=1 -artifact_prefix=$(FUZZ_BUILD)/artifacts/$$t- \
	    $(FUZZ_BUILD)/corpus/$$t tests/fuzz/corpus/$$t 2>$(FUZZ_BUILD)/fuzz_$$t.log \
	    || { tail -40 $(FUZZ_BUILD)/fuzz_$$t.log; exit 1; }; \
	  grep -E '^stat::(number_of_executed_units|new_units_added)' $(FUZZ_BUILD)/fuzz_$$t.log; \
	done
