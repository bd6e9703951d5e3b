# `make bench`: per-item cost, bulk throughput and start-up against the plain
# C alternatives; prints one table (bench/run_bench.py --help for the knobs)
# and leaves it, with date and machine, in $(BUILD)/bench/RESULTS.md; then
# quadlist_format_real for binary64 against std::to_chars (precision 16).

.PHONY: bench

bench: build
	cmake --build $(BUILD) -j $(JOBS) --target bench_programs
	python3 bench/run_bench.py --build $(BUILD) --results $(BUILD)/bench/RESULTS.md
	$(BUILD)/bin/format_value_bench
